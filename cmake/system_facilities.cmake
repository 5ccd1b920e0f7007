# What the POSIX backend uses beyond POSIX.1-2008, each found by a check of the system it is
# built for, with a POSIX way in the code where a check fails. KAVREN_PORTABLE turns every check
# off, so that the program a BSD or macOS would get is built and tested here too; g++ on Linux
# declares the Linux names whatever is asked for, so that build poisons them as well
# (linux_only_names.h), and a new use fails to compile.
option(KAVREN_PORTABLE "Use POSIX.1-2008 alone in the POSIX backend, every Linux facility off" OFF)
if(WIN32)
  return()
endif()

include(CheckCXXSourceCompiles)
include(CheckSymbolExists)
if(KAVREN_PORTABLE)
  # Plain variables, in front of any check's cached result: turning the option off again uses
  # the checks made before.
  foreach(facility PPOLL O_PATH PROC_SELF_FD ACL_XATTR)
    set(KAVREN_HAVE_${facility} OFF)
  endforeach()
else()
  set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
  set(CMAKE_REQUIRED_QUIET ON)
  # A wait for the terminal that lets signals in and waits in one step, with no FD_SETSIZE limit.
  check_symbol_exists(ppoll poll.h KAVREN_HAVE_PPOLL)
  # A descriptor that names a file without opening it: no FIFO's writer is let in.
  check_symbol_exists(O_PATH fcntl.h KAVREN_HAVE_O_PATH)
  # The very file such a descriptor holds, opened for reading by /proc/self/fd/N: Linux's.
  check_symbol_exists(__linux__ "" KAVREN_HAVE_PROC_SELF_FD)
  # The access ACL of an open file, as Linux's four-argument fgetxattr reads it (macOS has six
  # arguments and no POSIX.1e ACLs there; FreeBSD has no fgetxattr).
  check_cxx_source_compiles([[
    #include <sys/xattr.h>
    int main() { return fgetxattr(0, "system.posix_acl_access", nullptr, 0) < 0; }
  ]] KAVREN_HAVE_ACL_XATTR)
  unset(CMAKE_REQUIRED_DEFINITIONS)
  unset(CMAKE_REQUIRED_QUIET)
endif()
message(STATUS "POSIX facilities beyond POSIX.1-2008: ppoll ${KAVREN_HAVE_PPOLL}, O_PATH ${KAVREN_HAVE_O_PATH}, "
               "/proc/self/fd ${KAVREN_HAVE_PROC_SELF_FD}, ACL attribute ${KAVREN_HAVE_ACL_XATTR}")
