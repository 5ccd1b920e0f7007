# GoogleTest, for the POSIX tests (tests/) and the Win32 ones (tests/win32/). A build for
# another system or architecture than this machine's (the win32 and linux32 presets) builds it
# from its sources, since the installed libraries are this machine's. Either way the tests link
# GTest::gtest_main.
if(WIN32)
  set(googletest_source_default /usr/src/googletest)
else()
  set(googletest_source_default "")
endif()
set(KAVREN_GOOGLETEST_SOURCE "${googletest_source_default}" CACHE PATH
    "GoogleTest's sources, built with the tests instead of the installed libraries")
if(KAVREN_GOOGLETEST_SOURCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KAVREN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Warnings as errors are for this project's code: GCC 12 warns wrongly inside GoogleTest
  # when it is built for 32 bits.
  target_compile_options(gtest PRIVATE -Wno-error)
  target_compile_options(gtest_main PRIVATE -Wno-error)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
