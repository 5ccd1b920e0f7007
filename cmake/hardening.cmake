# The release build is hardened the way Debian builds its packages: stack protector,
# _FORTIFY_SOURCE, format security, read-only relocations and immediate binding. On Linux the
# flags come from dpkg-buildflags (dpkg-dev) where it is installed, so that a maintainer's own
# settings (DEB_BUILD_MAINT_OPTIONS, DEB_CXXFLAGS_MAINT_APPEND and the like) apply; elsewhere, or
# with -DKAVREN_DPKG_BUILDFLAGS=OFF, the same set is named here, each flag where the compiler
# and the linker take it (-z relro and -z now are for ELF linkers; mingw's stack protector and
# _FORTIFY_SOURCE need its libssp), so a machine with only cmake and a compiler builds the same
# program. They come after CXXFLAGS from the environment.
#
# The optimisation and the debug information are -g -O2 (-O0 when DEB_BUILD_OPTIONS says noopt
# as the build is configured) on every system, hardened or not (-DKAVREN_HARDENING=OFF leaves the
# hardening out), and the build type adds only -DNDEBUG, so that no -O3 of CMake's comes after
# them. With CXXFLAGS, as an RPM's %cmake or any packager sets them, those choose the
# optimisation and the debug information: the project adds no -O or -g of its own, and no
# _FORTIFY_SOURCE when they name it in any form or do not optimise, as it needs the optimiser.
# A Debian maintainer's or user's append (DEB_CXXFLAGS_MAINT_APPEND, DEB_CXXFLAGS_APPEND) comes
# after the project's warnings; only the language standard, which CMake adds last, follows it.
# Sanitizer and fuzz builds are left alone: _FORTIFY_SOURCE hides faults from AddressSanitizer.
option(KAVREN_HARDENING "Build the release program with the distribution's hardening flags" ON)
option(KAVREN_DPKG_BUILDFLAGS "Take the Linux release flags from dpkg-buildflags where it is installed" ON)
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
# kept as that configure saw them, since a later automatic configure may run without them. A
# later configure with other CXXFLAGS set says that they are not used.
if(NOT DEFINED KAVREN_ENVIRONMENT_CXXFLAGS)
  set(KAVREN_ENVIRONMENT_CXXFLAGS "$ENV{CXXFLAGS}" CACHE INTERNAL "CXXFLAGS of the first configure")
elseif(DEFINED ENV{CXXFLAGS} AND NOT "$ENV{CXXFLAGS}" STREQUAL "${KAVREN_ENVIRONMENT_CXXFLAGS}")
  message(WARNING "CXXFLAGS are \"$ENV{CXXFLAGS}\" now, but ${CMAKE_BINARY_DIR} was first configured "
                  "with \"${KAVREN_ENVIRONMENT_CXXFLAGS}\", which it keeps: CMake reads CXXFLAGS at a build "
                  "folder's first configure only. Remove the folder and configure again to build with them.")
endif()
if(KAVREN_SANITIZERS OR KAVREN_FUZZ OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()
string(STRIP "${KAVREN_ENVIRONMENT_CXXFLAGS}" environment_flags)
set(CMAKE_CXX_FLAGS_RELEASE "-DNDEBUG")
if("$ENV{DEB_BUILD_OPTIONS}" MATCHES "(^|[ ,])noopt([ ,]|$)")
  set(levels "-g -O0")
  set(optimises NO)
else()
  set(levels "-g -O2")
  set(optimises YES)
endif()
if(NOT environment_flags STREQUAL "")
  set(levels "")
  # The last -O decides, as for the compiler; none at all is -O0.
  string(REGEX MATCHALL "(^| )-O[^ ]*" environment_levels " ${environment_flags}")
  list(POP_BACK environment_levels level)
  if(NOT level OR level MATCHES "-O0$")
    set(optimises NO)
  else()
    set(optimises YES)
  endif()
endif()
if(NOT KAVREN_HARDENING)
  string(APPEND CMAKE_CXX_FLAGS " ${levels}")
  return()
endif()

if(KAVREN_DPKG_BUILDFLAGS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
endif()
set(appended_cxxflags "")
if(KAVREN_DPKG_BUILDFLAGS AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND DPKG_BUILDFLAGS)
  # hardening=+all adds BIND_NOW to Debian's defaults; a maintainer's options come after it
  # and may take any of it back. dpkg-buildflags strips what DEB_CXXFLAGS_MAINT_STRIP names
  # from its defaults: their -O and -g give way to CXXFLAGS that way. The appends it would put
  # at the end are taken out of its answer and given after the project's warnings, as dpkg
  # orders them, the maintainer's first.
  set(buildflags_environment "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
  if(KAVREN_RPM_DEBUG_SOURCES)
    string(APPEND buildflags_environment " reproducible=-fixfilepath,-fixdebugpath")
  endif()
  set(without_appends --unset=DEB_CXXFLAGS_MAINT_APPEND --unset=DEB_CXXFLAGS_APPEND)
  string(STRIP "$ENV{DEB_CXXFLAGS_MAINT_APPEND} $ENV{DEB_CXXFLAGS_APPEND}" appended_cxxflags)
  if(NOT environment_flags STREQUAL "")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env ${without_appends} --unset=DEB_CXXFLAGS_PREPEND ${buildflags_environment}
              ${DPKG_BUILDFLAGS} --get CXXFLAGS
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE defaults
      OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "(^| )-[Og][^ ]*" default_levels " ${defaults}")
    string(REPLACE ";" "" default_levels "${default_levels}")
    list(APPEND buildflags_environment "DEB_CXXFLAGS_MAINT_STRIP=$ENV{DEB_CXXFLAGS_MAINT_STRIP}${default_levels}")
  endif()
  set(hardening_cppflags "")
  set(hardening_cxxflags "")
  set(hardening_ldflags "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env ${without_appends} ${buildflags_environment} ${DPKG_BUILDFLAGS} --get ${kind}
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
else()
  include(CheckCXXCompilerFlag)
  include(CheckCXXSourceCompiles)
  include(CheckLinkerFlag)
  # The stack protector and _FORTIFY_SOURCE are tried on a program that uses both, linked, since
  # a compiler may take the flag and its library lack what the code then calls.
  set(hardened_program "#include <cstring>
int main(int argc, char **argv) { char copy[16]; std::strcpy(copy, argv[0]); return argc + copy[1]; }")
  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_REQUIRED_FLAGS "-O2 -fstack-protector-strong")
  check_cxx_source_compiles("${hardened_program}" KAVREN_TAKES_STACK_PROTECTOR)
  # mingw's checked functions are in its libssp, which its compiler links for the stack
  # protector alone.
  set(CMAKE_REQUIRED_FLAGS "-O2 -D_FORTIFY_SOURCE=2")
  check_cxx_source_compiles("${hardened_program}" KAVREN_TAKES_FORTIFY_SOURCE)
  if(NOT KAVREN_TAKES_FORTIFY_SOURCE)
    set(CMAKE_REQUIRED_LIBRARIES ssp)
    check_cxx_source_compiles("${hardened_program}" KAVREN_TAKES_FORTIFY_SOURCE_WITH_SSP)
    unset(CMAKE_REQUIRED_LIBRARIES)
  endif()
  set(CMAKE_REQUIRED_FLAGS -Wformat)
  check_cxx_compiler_flag(-Werror=format-security KAVREN_TAKES_FORMAT_SECURITY)
  unset(CMAKE_REQUIRED_FLAGS)
  check_cxx_compiler_flag(-Wdate-time KAVREN_TAKES_DATE_TIME_WARNING)
  check_cxx_compiler_flag(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. KAVREN_TAKES_FILE_PREFIX_MAP)
  check_linker_flag(CXX -Wl,-z,relro KAVREN_TAKES_RELRO)
  check_linker_flag(CXX -Wl,-z,now KAVREN_TAKES_BIND_NOW)
  set(hardening_cppflags "")
  set(hardening_cxxflags "${levels}")
  set(hardening_ldflags "")
  if(KAVREN_TAKES_DATE_TIME_WARNING)
    string(APPEND hardening_cppflags " -Wdate-time")
  endif()
  # _FORTIFY_SOURCE needs the optimiser, and dpkg-buildflags leaves it out without one.
  if((KAVREN_TAKES_FORTIFY_SOURCE OR KAVREN_TAKES_FORTIFY_SOURCE_WITH_SSP) AND optimises)
    string(APPEND hardening_cppflags " -D_FORTIFY_SOURCE=2")
    if(NOT KAVREN_TAKES_FORTIFY_SOURCE)
      # After every object and library of the program, where a static libssp must come.
      string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -lssp")
    endif()
  endif()
  if(KAVREN_TAKES_FILE_PREFIX_MAP AND NOT KAVREN_RPM_DEBUG_SOURCES)
    string(APPEND hardening_cxxflags " -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
  endif()
  if(KAVREN_TAKES_STACK_PROTECTOR)
    string(APPEND hardening_cxxflags " -fstack-protector-strong")
  endif()
  if(KAVREN_TAKES_FORMAT_SECURITY)
    string(APPEND hardening_cxxflags " -Wformat -Werror=format-security")
  endif()
  if(KAVREN_TAKES_RELRO)
    string(APPEND hardening_ldflags " -Wl,-z,relro")
  endif()
  if(KAVREN_TAKES_BIND_NOW)
    string(APPEND hardening_ldflags " -Wl,-z,now")
  endif()
  message(STATUS "Hardening flags of Debian's set (no dpkg-buildflags)")
endif()

# CXXFLAGS that name _FORTIFY_SOURCE in any form (-D, -U, -Wp,-D... and its comma lists) choose it.
if(environment_flags MATCHES "_FORTIFY_SOURCE" OR NOT optimises)
  string(REGEX REPLACE "(^| )[^ ]*_FORTIFY_SOURCE[^ ]*" "" hardening_cppflags "${hardening_cppflags}")
endif()
if(KAVREN_RPM_DEBUG_SOURCES)
  # The link lies inside the source tree, and the assembler maps the compiler's mapped folders
  # once more: the later map, tried first, leaves a path through the link as it is.
  string(APPEND hardening_cxxflags " -ffile-prefix-map=${PROJECT_SOURCE_DIR}=${KAVREN_SOURCE_LINK}"
         " -ffile-prefix-map=${KAVREN_SOURCE_LINK}=${KAVREN_SOURCE_LINK}")
endif()
string(APPEND CMAKE_CXX_FLAGS " ${hardening_cppflags} ${hardening_cxxflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${hardening_ldflags}")
if(NOT appended_cxxflags STREQUAL "")
  # Every target takes the project's warnings, and so these after them; SHELL: keeps them whole,
  # as CMake would otherwise drop an option it has seen before.
  target_compile_options(kavren_warnings INTERFACE "SHELL:${appended_cxxflags}")
endif()
