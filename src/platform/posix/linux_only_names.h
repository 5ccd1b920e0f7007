// Given to every source of the program in the portable build (-include): the Linux names that
// g++ declares on Linux whatever the build asks for become errors, so that no new use of one
// slips into the POSIX backend unchecked. The headers that declare them come first, as the
// poison would otherwise strike their declarations.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#endif

// Waits and signals beyond POSIX.1-2008's base.
#pragma GCC poison ppoll sigwaitinfo sigtimedwait
// Descriptors that name without opening, leases, and file calls of Linux alone. A macro is
// undefined before it is poisoned.
#undef O_PATH
#undef O_TMPFILE
#undef O_NOATIME
#undef F_SETLEASE
#undef F_GETLEASE
#undef F_NOTIFY
#pragma GCC poison O_PATH O_TMPFILE O_NOATIME F_SETLEASE F_GETLEASE F_NOTIFY
#pragma GCC poison pipe2 dup3 fallocate copy_file_range statx syncfs
// Extended attributes, where Linux keeps access ACLs.
#pragma GCC poison getxattr lgetxattr fgetxattr setxattr lsetxattr fsetxattr listxattr flistxattr
