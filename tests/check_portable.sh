#!/bin/sh
# The program of the portable build uses POSIX.1-2008 alone: it imports none of the names that
# linux_only_names.h poisons, and holds no /proc path.
# Usage: check_portable.sh PROGRAM LINUX_ONLY_NAMES_HEADER
set -u
program=$1
header=$2
names=$(sed -n 's/^#pragma GCC poison //p' "$header" | tr ' ' '\n' | grep -v '^$')
[ -n "$names" ] || { echo "no poisoned names in $header"; exit 1; }
imported=$(nm -D -u "$program" | awk '{ print $NF }' | sed 's/@.*//') || { echo "nm failed on $program"; exit 1; }
[ -n "$imported" ] || { echo "nm listed nothing that $program imports"; exit 1; }
status=0
for name in $names; do
  if printf '%s\n' "$imported" | grep -qx "$name"; then
    echo "$program imports $name"
    status=1
  fi
done
if grep -qa '/proc' "$program"; then
  echo "$program holds a /proc path"
  status=1
fi
[ $status -eq 0 ] && echo "$program imports none of $(printf '%s\n' "$names" | wc -l) Linux names and holds no /proc path"
exit $status
