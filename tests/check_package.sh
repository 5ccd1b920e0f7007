#!/bin/sh
# Checks a built package as a user would meet it: unpacks it into a folder of its own, splits a
# real file with the program it holds, joins the parts and compares them with the file, and
# finds the manual page (Debian) or the help files (Win32 ZIP) where they belong.
# Usage: check_package.sh deb|zip PACKAGE
set -eu
kind=$1
package=$(readlink -f "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "check_package: $*"; exit 1; }

# A source of three floppy-sized parts and a bit, random so that a misplaced byte shows.
head -c 4500000 /dev/urandom > source.bin

split_and_compare() {
    "$@" /F source.bin parts /SFLOPPY144 > out.txt || fail "the split failed: $(cat out.txt)"
    grep -q "Done\." out.txt || fail "no Done.: $(cat out.txt)"
    [ "$(ls parts_*)" = "$(printf 'parts_1\nparts_2\nparts_3\nparts_4')" ] || fail "unexpected parts: $(ls parts_*)"
    cat parts_1 parts_2 parts_3 parts_4 | cmp - source.bin || fail "the joined parts differ from the source"
    [ "$(wc -c < parts_1)" -eq 1457664 ] || fail "parts_1 is not 1457664 bytes"
}

case "$kind" in
deb)
    [ "$(dpkg-deb -f "$package" Package)" = kavren ] || fail "the package is not named kavren"
    [ "$(dpkg-deb -f "$package" Version)" = 1.1 ] || fail "the version is not 1.1"
    dpkg-deb -f "$package" Maintainer | grep -q "KAVREN developers" || fail "no maintainer of the project's"
    dpkg -x "$package" root
    split_and_compare root/usr/bin/kavren
    page=root/usr/share/man/man1/kavren.1.gz
    [ -f "$page" ] || fail "no manual page at usr/share/man/man1"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "kavren - split a file" || fail "man -l does not show the page"
    for help in KAVRN_EN.TXT KAVRN_IT.TXT; do
        [ -f "root/usr/share/doc/kavren/$help" ] || fail "no $help in usr/share/doc/kavren"
    done
    ;;
zip)
    mkdir root
    (cd root && cmake -E tar xf "$package")
    for file in kavren.exe KAVRN_EN.TXT KAVRN_IT.TXT; do
        [ -f "root/$file" ] || fail "no $file at the top of the ZIP"
    done
    [ "$(ls root | wc -l)" -eq 3 ] || fail "the ZIP holds more than the program and its help files: $(ls root)"
    if command -v wine >/dev/null; then
        split_and_compare wine root/kavren.exe
    fi
    ;;
*)
    fail "unknown kind $kind"
    ;;
esac
echo "check_package: $kind package $(basename "$package") is sound"
