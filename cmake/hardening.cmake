# The release build on POSIX is hardened the way Debian builds its packages: stack protector,
# _FORTIFY_SOURCE, format security, read-only relocations and immediate binding. The flags come
# from dpkg-buildflags (dpkg-dev) where it is installed, so that a maintainer's own settings
# (DEB_BUILD_MAINT_OPTIONS, DEB_CXXFLAGS_APPEND and the like) apply; without it the same set
# is named here, so a machine with only cmake and a compiler builds the same program. They
# are added after CXXFLAGS from the environment. The optimisation is theirs too (-O2, or -O0
# when DEB_BUILD_OPTIONS says noopt as the build is configured): the build type adds only
# -DNDEBUG, so that no -O3 of its own comes after them. Sanitizer and fuzz builds are left
# alone: _FORTIFY_SOURCE hides faults from AddressSanitizer.
option(KAVREN_HARDENING "Build the release program with the distribution's hardening flags" ON)
if(WIN32 OR NOT KAVREN_HARDENING OR KAVREN_SANITIZERS OR KAVREN_FUZZ OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  # hardening=+all adds BIND_NOW to Debian's defaults; a maintainer's options come after it
  # and may take any of it back.
  set(hardening_cppflags "")
  set(hardening_cxxflags "")
  set(hardening_ldflags "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    string(TOLOWER ${kind} name)
    set(hardening_${name} "${flags}")
  endforeach()
  message(STATUS "Hardening flags from dpkg-buildflags")
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # _FORTIFY_SOURCE needs the optimiser, and dpkg-buildflags leaves it out without one.
  if("$ENV{DEB_BUILD_OPTIONS}" MATCHES "(^|[ ,])noopt([ ,]|$)")
    set(optimisation -O0)
    set(hardening_cppflags "-Wdate-time")
  else()
    set(optimisation -O2)
    set(hardening_cppflags "-Wdate-time -D_FORTIFY_SOURCE=2")
  endif()
  set(hardening_cxxflags "-g ${optimisation} -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -fstack-protector-strong -Wformat -Werror=format-security")
  set(hardening_ldflags "-Wl,-z,relro -Wl,-z,now")
  message(STATUS "Hardening flags of Debian's set (no dpkg-buildflags)")
else()
  return()
endif()

string(APPEND CMAKE_CXX_FLAGS " ${hardening_cppflags} ${hardening_cxxflags}")
set(CMAKE_CXX_FLAGS_RELEASE "-DNDEBUG")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${hardening_ldflags}")
