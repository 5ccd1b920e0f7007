# The 32-bit x86 build of this machine's compiler (g++-multilib), for what a distribution
# builds for i386 and armhf: 32-bit pointers and sizes, the same system otherwise. Compiler
# and linker flags from the environment (CXXFLAGS, LDFLAGS) still come first.
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
