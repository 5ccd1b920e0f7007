# The release build on POSIX is hardened the way Debian builds its packages: stack protector,
# _FORTIFY_SOURCE, format security, read-only relocations and immediate binding. The flags come
# from dpkg-buildflags (dpkg-dev) where it is installed, so that a maintainer's own settings
# (DEB_BUILD_MAINT_OPTIONS, DEB_CXXFLAGS_MAINT_APPEND and the like) apply; without it the same set
# is named here, so a machine with only cmake and a compiler builds the same program. They
# come after CXXFLAGS from the environment. Without CXXFLAGS the optimisation and the debug
# information are theirs too (-g -O2, or -O0 when DEB_BUILD_OPTIONS says noopt as the build is
# configured), and the build type adds only -DNDEBUG, so that no -O3 of its own comes after them.
# With CXXFLAGS, as an RPM's %cmake or any packager sets them, those choose the optimisation and
# the debug information: the project adds no -O or -g of its own, and leaves _FORTIFY_SOURCE
# out when they do not optimise, as it needs the optimiser. A packager who wants none of the
# project's flags configures with -DKAVREN_HARDENING=OFF. Sanitizer and fuzz builds are left
# alone: _FORTIFY_SOURCE hides faults from AddressSanitizer.
option(KAVREN_HARDENING "Build the release program with the distribution's hardening flags" ON)
# The debug information names the sources relative to the source tree, as Debian's flags have
# it, so that the program is the same wherever it is built. rpm's debugedit, which moves the
# sources of an RPM's debug package to /usr/src/debug, needs them by an absolute path at least
# as long as that place: the rpm preset names them by a link of the build folder instead.
option(KAVREN_RPM_DEBUG_SOURCES "Name the sources in the debug information by a link of the build folder, for the RPM's debug package" OFF)
set(KAVREN_SOURCE_LINK ${CMAKE_BINARY_DIR}/sources-of-the-debug-information)
if(KAVREN_RPM_DEBUG_SOURCES)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR} ${KAVREN_SOURCE_LINK} SYMBOLIC)
endif()
# CMake reads CXXFLAGS once, when the build is first configured, into CMAKE_CXX_FLAGS; they are
# kept as that configure saw them, since a later automatic configure may run without them.
if(NOT DEFINED KAVREN_ENVIRONMENT_CXXFLAGS)
  set(KAVREN_ENVIRONMENT_CXXFLAGS "$ENV{CXXFLAGS}" CACHE INTERNAL "CXXFLAGS of the first configure")
endif()
if(KAVREN_SANITIZERS OR KAVREN_FUZZ OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()
string(STRIP "${KAVREN_ENVIRONMENT_CXXFLAGS}" environment_flags)
if(NOT environment_flags STREQUAL "")
  set(CMAKE_CXX_FLAGS_RELEASE "-DNDEBUG")
  # The last -O decides, as for the compiler; none at all is -O0.
  string(REGEX MATCHALL "(^| )-O[^ ]*" levels " ${environment_flags}")
  list(POP_BACK levels level)
  if(NOT level OR level MATCHES "-O0$")
    set(environment_optimises NO)
  else()
    set(environment_optimises YES)
  endif()
endif()
if(WIN32 OR NOT KAVREN_HARDENING)
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  # hardening=+all adds BIND_NOW to Debian's defaults; a maintainer's options come after it
  # and may take any of it back. dpkg-buildflags strips what DEB_CXXFLAGS_MAINT_STRIP names
  # before it appends a maintainer's and a user's additions: the -O and -g of its defaults give
  # way to CXXFLAGS that way, and an -O that DEB_CXXFLAGS_MAINT_APPEND asks for still comes last.
  set(buildflags_environment "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
  if(KAVREN_RPM_DEBUG_SOURCES)
    string(APPEND buildflags_environment " reproducible=-fixfilepath,-fixdebugpath")
  endif()
  if(NOT environment_flags STREQUAL "")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env --unset=DEB_CXXFLAGS_MAINT_APPEND --unset=DEB_CXXFLAGS_APPEND
              --unset=DEB_CXXFLAGS_PREPEND ${buildflags_environment} ${DPKG_BUILDFLAGS} --get CXXFLAGS
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE defaults
      OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "(^| )-[Og][^ ]*" levels " ${defaults}")
    string(REPLACE ";" "" levels "${levels}")
    list(APPEND buildflags_environment "DEB_CXXFLAGS_MAINT_STRIP=$ENV{DEB_CXXFLAGS_MAINT_STRIP}${levels}")
  endif()
  set(hardening_cppflags "")
  set(hardening_cxxflags "")
  set(hardening_ldflags "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env ${buildflags_environment} ${DPKG_BUILDFLAGS} --get ${kind}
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
    set(levels "-g -O0")
    set(hardening_cppflags "-Wdate-time")
  else()
    set(levels "-g -O2")
    set(hardening_cppflags "-Wdate-time -D_FORTIFY_SOURCE=2")
  endif()
  if(NOT environment_flags STREQUAL "")
    set(levels "")
  endif()
  set(hardening_cxxflags "${levels} -fstack-protector-strong -Wformat -Werror=format-security")
  if(NOT KAVREN_RPM_DEBUG_SOURCES)
    string(APPEND hardening_cxxflags " -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
  endif()
  set(hardening_ldflags "-Wl,-z,relro -Wl,-z,now")
  message(STATUS "Hardening flags of Debian's set (no dpkg-buildflags)")
else()
  return()
endif()

if(NOT environment_flags STREQUAL "" AND NOT environment_optimises)
  string(REGEX REPLACE "(^| )-D_FORTIFY_SOURCE(=[^ ]*)?" "" hardening_cppflags "${hardening_cppflags}")
endif()
if(KAVREN_RPM_DEBUG_SOURCES)
  # The link lies inside the source tree, and the assembler maps the compiler's mapped folders
  # once more: the later map, tried first, leaves a path through the link as it is.
  string(APPEND hardening_cxxflags " -ffile-prefix-map=${PROJECT_SOURCE_DIR}=${KAVREN_SOURCE_LINK}"
         " -ffile-prefix-map=${KAVREN_SOURCE_LINK}=${KAVREN_SOURCE_LINK}")
endif()
string(APPEND CMAKE_CXX_FLAGS " ${hardening_cppflags} ${hardening_cxxflags}")
set(CMAKE_CXX_FLAGS_RELEASE "-DNDEBUG")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${hardening_ldflags}")
