#!/bin/sh
# Checks a built package as a user and a distribution would meet it: its fields and files,
# unpacked into a folder of its own without installing; the program it holds splits a real
# file, and the parts joined are compared with the file; the manual page or the help files and
# the licence are where they belong. The Debian package must pass lintian without an error or
# a warning and its program hardening-check; the RPM carries the project's own changelog, is not
# relocatable and passes rpmlint where it is installed; the Windows program carries its version
# resource and manifest. The Debian package and the RPM are stripped, with a debug package beside
# each whose debug file has the program's build ID (the RPM's providing it); a build configured
# with DEB_BUILD_OPTIONS=nostrip, made here from the source tree, keeps the symbols and makes
# none, and so does one without debug information. The static tarball carries what the C
# library's LGPL asks for: its licence, its copyright file and a notice of its version, the
# relinking and its source.
# With "build", README's recipes install a build folder into a scratch prefix, stripped, and
# remove it again, a staged install too, and nothing that is not the build's own nor behind a
# link out of the prefix, with a relative prefix too, failing where it cannot remove; and the
# release flags are checked: the levels -g -O2 and -DNDEBUG on every system and with hardening
# off, the project's own set where dpkg-buildflags is not used, CXXFLAGS' levels and
# _FORTIFY_SOURCE in every form winning (Fedora's flags building under -Werror), a Debian
# maintainer's append coming after the project's warnings, and the warning when CXXFLAGS change.
# Usage: check_package.sh deb|rpm|tgz|zip PACKAGE, or check_package.sh build BUILD_FOLDER
set -eu
kind=$1
package=$(readlink -f "$2")
packages=$(dirname "$package")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "check_package: $*"; exit 1; }
# A command in a mount namespace of its own where it runs as root, so that it may mount there.
unshare_if_root() { if [ "$(id -u)" -eq 0 ]; then unshare -m "$@"; else "$@"; fi; }

# A source of three floppy-sized parts and a bit, random so that a misplaced byte shows.
head -c 4500000 /dev/urandom > source.bin

split_and_compare() {
    "$@" /F source.bin parts /SFLOPPY144 > out.txt || fail "the split failed: $(cat out.txt)"
    grep -q "Done\." out.txt || fail "no Done.: $(cat out.txt)"
    [ "$(ls parts_*)" = "$(printf 'parts_1\nparts_2\nparts_3\nparts_4')" ] || fail "unexpected parts: $(ls parts_*)"
    cat parts_1 parts_2 parts_3 parts_4 | cmp - source.bin || fail "the joined parts differ from the source"
    [ "$(wc -c < parts_1)" -eq 1457664 ] || fail "parts_1 is not 1457664 bytes"
    rm parts_*
}

# The page renders under its name, from wherever the package put it.
check_manual_page() {
    MANWIDTH=80 man -l "$1" 2>/dev/null | grep -q "kavren - split a file" || fail "man -l does not show $1"
}

# The help files describe the Windows program; installed on POSIX they have its line ends.
check_posix_help_files() {
    for help in "$1"/KAVRN_EN.TXT "$1"/KAVRN_IT.TXT; do
        grep -q "$(printf '\r')" "$help" && fail "$help has CR LF line ends"
        cmp -s "$help" "$here/docs/$(basename "$help")" && fail "$help is the Windows file"
        tr -d '\r' < "$here/docs/$(basename "$help")" | cmp -s - "$help" || fail "$help differs from its source"
    done
}

# Debian's documents over 4 kB, compressed as gzip -9n makes them: no name and no time in the
# header (bytes 3 to 7 zero), the best compression (byte 8 is 2).
check_compressed_help_files() {
    for help in "$1"/KAVRN_EN.TXT.gz "$1"/KAVRN_IT.TXT.gz; do
        [ "$(od -An -tx1 -j3 -N6 "$help" | tr -d ' \n')" = 000000000002 ] || fail "$help is not compressed with gzip -9n"
        gzip -dc "$help" > "${help%.gz}"
    done
    check_posix_help_files "$1"
    rm "$1"/KAVRN_EN.TXT "$1"/KAVRN_IT.TXT
}

build_id() { readelf -n "$1" 2>/dev/null | sed -n 's/^ *Build ID: //p'; }

# A stripped program has no symbol table and no debug information; one built unstripped has both.
has_symbols() { readelf -S "$1" | grep -q ' \.symtab ' && readelf -S "$1" | grep -q ' \.debug_info '; }
check_stripped() {
    readelf -S "$1" | grep -qE ' \.(symtab|debug_info) ' && fail "$1 is not stripped"
    [ -n "$(build_id "$1")" ] || fail "$1 has no build ID"
}

# The debug file of the program named by the build ID, with its debug information and that ID.
check_debug_file() {
    id=$(build_id "$2")
    debug=$1/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug
    [ -f "$debug" ] || fail "no debug file $debug for the program's build ID $id"
    [ "$(build_id "$debug")" = "$id" ] || fail "$debug has the build ID $(build_id "$debug"), not $id"
    readelf -S "$debug" 2>/dev/null | grep -q ' \.debug_info ' || fail "$debug holds no debug information"
}

# Configures the source tree into a scratch build folder with the options and then the
# environment given, and builds it and packs it with CPack's GENERATOR.
# Debian's rpmlint, where it is installed, with its default configuration: fails on any error or
# warning of the package's but those the extended pattern allows.
check_rpmlint() {
    command -v rpmlint >/dev/null || return 0
    rpmlint "$1" > rpmlint.txt 2>&1 || true
    grep -E '^kavren[^:]*: [EW]: ' rpmlint.txt | grep -vE "$2" > complaints.txt || true
    [ -s complaints.txt ] && fail "rpmlint: $(cat complaints.txt)"
    return 0
}
build_and_pack() {
    folder=$1
    generator=$2
    options=$3
    shift 3
    # shellcheck disable=SC2086 # the options are words
    env "$@" cmake -S "$here" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $options > "$folder.log" 2>&1 &&
        cmake --build "$folder" >> "$folder.log" 2>&1 &&
        (cd "$folder" && env "$@" cpack -G "$generator") >> "$folder.log" 2>&1 || fail "the build in $folder failed: $(tail -n 20 "$folder.log")"
}

# The files below root, as "path" lines sorted, folders left out.
file_list() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }

expect_files() {
    actual=$(file_list "$1")
    [ "$actual" = "$2" ] || fail "the package holds
$actual
where it should hold
$2"
}

# Control flow protection needs start files of the C library built for it; hardening-check
# asks for it only where the C library's start files carry it.
hardening_options() {
    start=$(${CXX:-g++} -print-file-name=Scrt1.o 2>/dev/null || true)
    if [ -f "$start" ] && readelf -n "$start" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
        echo ""
    else
        echo "--nocfprotection"
    fi
}

# One value of the version resource's string table: the text after the key, in the resource
# read back from the program as UTF-16 and cut at the zeros between its fields.
version_value() {
    wrestool -x --raw -t 16 "$1" | iconv -c -f UTF-16LE -t UTF-8 | tr -c '[:print:]' '\n' | grep -v '^$' |
        sed -n "/^$2\$/{n;p;q}"
}

case "$kind" in
deb)
    [ "$(dpkg-deb -f "$package" Package)" = kavren ] || fail "the package is not named kavren"
    [ "$(dpkg-deb -f "$package" Version)" = 1.1 ] || fail "the version is not 1.1"
    dpkg-deb -f "$package" Maintainer | grep -q "KAVREN developers" || fail "no maintainer of the project's"
    dpkg-deb -f "$package" Description | grep -q "COPY /B" && fail "the description speaks of COPY /B"
    lintian -EvIL +pedantic --fail-on error,warning "$package" 2>/dev/null > lintian.txt ||
        fail "lintian: $(cat lintian.txt)"
    dpkg -x "$package" root
    expect_files root "usr/bin/kavren
usr/share/doc/kavren/KAVRN_EN.TXT.gz
usr/share/doc/kavren/KAVRN_IT.TXT.gz
usr/share/doc/kavren/changelog.gz
usr/share/doc/kavren/copyright
usr/share/lintian/overrides/kavren
usr/share/man/man1/kavren.1.gz"
    hardening-check $(hardening_options) root/usr/bin/kavren > hardening.txt || fail "$(cat hardening.txt)"
    grep -q "^License: Expat" root/usr/share/doc/kavren/copyright || fail "the copyright file names no Expat licence"
    split_and_compare root/usr/bin/kavren
    check_manual_page root/usr/share/man/man1/kavren.1.gz
    check_compressed_help_files root/usr/share/doc/kavren
    # The debug package, as dh_strip makes it: the debug file by the build ID, which the control
    # file names, the documentation folder a link to the program's.
    check_stripped root/usr/bin/kavren
    dbgsym=$packages/kavren-dbgsym_$(dpkg-deb -f "$package" Version)_$(dpkg-deb -f "$package" Architecture).ddeb
    [ -f "$dbgsym" ] || fail "no debug package $(basename "$dbgsym")"
    [ "$package" -nt "$dbgsym" ] && fail "$(basename "$dbgsym") is older than the package, from another build"
    [ "$(dpkg-deb -f "$dbgsym" Build-Ids)" = "$(build_id root/usr/bin/kavren)" ] || fail "the debug package's Build-Ids are $(dpkg-deb -f "$dbgsym" Build-Ids)"
    [ "$(dpkg-deb -f "$dbgsym" Depends)" = "kavren (= $(dpkg-deb -f "$package" Version))" ] || fail "the debug package depends on $(dpkg-deb -f "$dbgsym" Depends)"
    lintian -EvIL +pedantic --fail-on error,warning "$dbgsym" 2>/dev/null > lintian.txt || fail "lintian: $(cat lintian.txt)"
    dpkg -x "$dbgsym" debug
    check_debug_file debug root/usr/bin/kavren
    [ "$(readlink debug/usr/share/doc/kavren-dbgsym)" = kavren ] || fail "the debug package's documentation is no link to kavren's"
    # The md5sums that dpkg --verify reads name the package's files as they are.
    (cd debug && dpkg-deb --ctrl-tarfile "$dbgsym" | tar -xO ./md5sums | md5sum -c --quiet) || fail "the debug package's md5sums are wrong"
    find debug -type f -perm /111 | grep -q . && fail "the debug package has executable files: $(find debug -type f -perm /111)"
    # Built with nostrip, the program keeps its symbols and there is no debug package; built
    # without debug information, it is stripped and there is none either.
    build_and_pack "$work/nostrip" DEB "" DEB_BUILD_OPTIONS=nostrip
    ls "$work"/nostrip/*.ddeb > /dev/null 2>&1 && fail "nostrip made a debug package"
    dpkg -x "$work"/nostrip/kavren_*.deb nostrip-root
    has_symbols nostrip-root/usr/bin/kavren || fail "the nostrip package's program has no symbols"
    build_and_pack "$work/nodebug" DEB "" CXXFLAGS=-O2
    ls "$work"/nodebug/*.ddeb > /dev/null 2>&1 && fail "a build without debug information made a debug package"
    dpkg -x "$work"/nodebug/kavren_*.deb nodebug-root
    check_stripped nodebug-root/usr/bin/kavren
    lintian -EvIL +pedantic --fail-on error,warning "$work"/nodebug/kavren_*.deb 2>/dev/null > lintian.txt ||
        fail "lintian on the package without debug information: $(cat lintian.txt)"
    ;;
rpm)
    query() { rpm -qp --queryformat "$1" "$package" 2>/dev/null; }
    [ "$(query '%{NAME} %{VERSION} %{RELEASE} %{ARCH}')" = "kavren 1.1 1 x86_64" ] || fail "fields: $(query '%{NAME} %{VERSION} %{RELEASE} %{ARCH}')"
    [ "$(query '%{LICENSE}')" = MIT ] || fail "the licence is $(query '%{LICENSE}')"
    query '%{SUMMARY}' | grep -q "^Split a file into numbered parts" || fail "summary: $(query '%{SUMMARY}')"
    query '%{DESCRIPTION}' | grep -q "KAVREN copies one file" || fail "description: $(query '%{DESCRIPTION}')"
    query '%{URL}' | grep -q "kavren.example.org" || fail "no address of the project's"
    [ "$(rpm -qpL "$package" 2>/dev/null)" = /usr/share/licenses/kavren/LICENSE ] || fail "the licence is not marked as %license"
    [ "$(query '%{PREFIXES}')" = "(none)" ] || fail "the package is relocatable: $(query '%{PREFIXES}')"
    # The packager and the vendor are the distribution's to name.
    [ "$(query '%{PACKAGER} %{VENDOR}')" = "(none) (none)" ] || fail "packager and vendor: $(query '%{PACKAGER} %{VENDOR}')"
    # The build file is made from this CMake's own template, whose inner names it uses.
    template=$here/packaging/rpm/kavren.spec.in
    made_for=$(sed -n 's/^# cpackrpm-sha256 \([0-9a-f]*\).*/\1/p' "$template")
    echo 'message("${CMAKE_ROOT}")' > cmake_root.cmake
    cpack_rpm=$(cmake -P cmake_root.cmake 2>&1)/Modules/Internal/CPack/CPackRPM.cmake
    [ "$(sha256sum < "$cpack_rpm" | cut -d' ' -f1)" = "$made_for" ] ||
        fail "$template was made from another CMake's CPackRPM.cmake than $cpack_rpm: make it again from this one's template (CPACK_RPM_GENERATE_USER_BINARY_SPECFILE_TEMPLATE)"
    # The history is the Debian changelog's: its version, maintainer and each change.
    rpm -qp --changelog "$package" 2>/dev/null > changelog.txt
    head -n1 changelog.txt | grep -q "^\* [A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]\{4\} KAVREN developers <.*> - 1\.1-1\$" ||
        fail "changelog: $(head -n1 changelog.txt)"
    sed -n 's/^  \* //p' "$here/packaging/debian/changelog" | while read -r change; do
        grep -qF -- "- $change" changelog.txt || echo "$change"
    done > missing.txt
    [ -s missing.txt ] && fail "the changelog lacks: $(cat missing.txt)"
    # rpmlint's complaints allowed: the signature, which a local build cannot have; the tags that
    # come from its default configuration itself (its list of licences is empty, it expects
    # manual pages compressed with bzip2, and a Packager and a Group tag, which are the
    # distribution's to set and which Fedora's configuration no longer asks for); and
    # no-manual-page-for-binary, which rpmlint 2.4 gives every program, since it records the
    # manual pages it finds by their section instead of their name.
    defaults='E: no-signature|W: invalid-license MIT|E: no-packager-tag|E: no-group-tag'
    check_rpmlint "$package" ": ($defaults|W: manpage-not-compressed bz2 |W: no-manual-page-for-binary kavren\$)"
    mkdir root
    rpm2cpio "$package" | (cd root && cpio -idm --quiet)
    # The build ID's link to the program, which the debug package's link points back to.
    id=$(build_id root/usr/bin/kavren)
    [ "$(readlink "root/usr/lib/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-)")" = ../../../../usr/bin/kavren ] ||
        fail "no build-id link to the program"
    rm -rf root/usr/lib/.build-id
    expect_files root "usr/bin/kavren
usr/share/doc/kavren/KAVRN_EN.TXT
usr/share/doc/kavren/KAVRN_IT.TXT
usr/share/licenses/kavren/LICENSE
usr/share/man/man1/kavren.1.gz"
    cmp root/usr/share/licenses/kavren/LICENSE "$here/LICENSE" || fail "the licence differs from LICENSE"
    split_and_compare root/usr/bin/kavren
    check_manual_page root/usr/share/man/man1/kavren.1.gz
    check_posix_help_files root/usr/share/doc/kavren
    # The debug package: the debug file by the build ID, and the sources its debug information
    # names, moved below /usr/src/debug.
    check_stripped root/usr/bin/kavren
    debuginfo=$packages/$(basename "$package" | sed 's/^kavren-/kavren-debuginfo-/')
    [ -f "$debuginfo" ] || fail "no debug package $(basename "$debuginfo")"
    [ "$package" -nt "$debuginfo" ] && fail "$(basename "$debuginfo") is older than the package, from another build"
    mkdir debug
    rpm2cpio "$debuginfo" | (cd debug && cpio -idm --quiet)
    check_debug_file debug root/usr/bin/kavren
    # The build ID by which dnf debuginfo-install and debuggers find the package.
    rpm -qp --provides "$debuginfo" 2>/dev/null | grep -qx "debuginfo(build-id) = $id" ||
        fail "the debug package does not provide debuginfo(build-id) = $id: $(rpm -qp --provides "$debuginfo" 2>/dev/null)"
    sources=usr/src/debug/kavren-1.1/src_0
    readelf --debug-dump=info "$debug" 2>/dev/null | grep -q "DW_AT_name .*: /$sources/src/cli/main.cpp\$" ||
        fail "the debug information does not name /$sources/src/cli/main.cpp"
    cmp "debug/$sources/src/cli/main.cpp" "$here/src/cli/main.cpp" || fail "the debug package lacks the sources"
    # rpmlint's tags that every debug package has: its debug file is the unstripped program
    # without the libraries' names, it holds no documentation, and its build-id link points into
    # the program's package.
    check_rpmlint "$debuginfo" ": ($defaults|W: unstripped-binary-or-object /usr/lib/debug/|E: shared-library-without-dependency-information /usr/lib/debug/|W: no-documentation\$|W: dangling-relative-symlink /usr/lib/debug/\\.build-id/)"
    # Built with nostrip, the program keeps its symbols, rpmbuild's own strip included, and there
    # is no debug package; the release carries the distribution's tag where rpm defines one.
    mkdir home
    echo '%dist .kv1' > home/.rpmmacros
    build_and_pack "$work/nostrip" RPM -DKAVREN_RPM_DEBUG_SOURCES=ON DEB_BUILD_OPTIONS=nostrip HOME="$work/home"
    [ "$(cd nostrip && ls -- *.rpm)" = kavren-1.1-1.kv1.x86_64.rpm ] || fail "nostrip made $(cd nostrip && ls -- *.rpm)"
    mkdir nostrip-root
    rpm2cpio nostrip/kavren-1.1-1.kv1.x86_64.rpm | (cd nostrip-root && cpio -idm --quiet)
    has_symbols nostrip-root/usr/bin/kavren || fail "the nostrip package's program has no symbols"
    # Built without debug information, the program is stripped and there is no debug package.
    build_and_pack "$work/nodebug" RPM -DKAVREN_RPM_DEBUG_SOURCES=ON CXXFLAGS=-O2
    [ "$(cd nodebug && ls -- *.rpm)" = kavren-1.1-1.x86_64.rpm ] || fail "a build without debug information made $(cd nodebug && ls -- *.rpm)"
    mkdir nodebug-root
    rpm2cpio nodebug/kavren-1.1-1.x86_64.rpm | (cd nodebug-root && cpio -idm --quiet)
    check_stripped nodebug-root/usr/bin/kavren
    ;;
tgz)
    mkdir root
    tar -xzf "$package" -C root
    folder=$(basename "$package" .tar.gz)
    expect_files root "$folder/KAVRN_EN.TXT
$folder/KAVRN_IT.TXT
$folder/LICENSE
$folder/NOTICE
$folder/glibc/LGPL-2.1
$folder/glibc/copyright
$folder/kavren
$folder/kavren.1"
    program=root/$folder/kavren
    check_posix_help_files "root/$folder"
    check_stripped "$program"
    readelf -l "$program" | grep -q "program interpreter" && fail "the program is linked dynamically"
    readelf -d "$program" | grep -q NEEDED && fail "the program needs a shared library"
    cmp "root/$folder/LICENSE" "$here/LICENSE" || fail "the licence differs from LICENSE"
    # The C library linked in, LGPL 2.1: its licence and copyright file, a notice of its exact
    # version, how to link the program again, and where its source is, with a written offer.
    libc_package=$(dpkg-query --search "$(readlink -f "$(${CXX:-g++} -print-file-name=libc.a)")" | sed 's/[:,].*//')
    cmp "root/$folder/glibc/LGPL-2.1" /usr/share/common-licenses/LGPL-2.1 || fail "glibc/LGPL-2.1 is not the LGPL 2.1"
    cmp "root/$folder/glibc/copyright" "/usr/share/doc/$libc_package/copyright" || fail "glibc/copyright is not $libc_package's"
    notice=$(tr '\n' ' ' < "root/$folder/NOTICE" | tr -s ' ')
    version=$(dpkg-query --show --showformat='${Version}' "$libc_package")
    source=$(dpkg-query --show --showformat='${source:Package} ${source:Version}' "$libc_package")
    for text in "GNU C Library (glibc) ${version%-*}" "$libc_package $version" "source package $source" \
        "Lesser General Public License, version 2.1" "cmake --workflow --preset static" \
        "https://snapshot.debian.org/package/${source% *}/${source#* }/" "apt-get source ${source% *}=${source#* }" \
        "Written offer: for at least three years"; do
        printf '%s' "$notice" | grep -qF -- "$text" || fail "NOTICE does not say \"$text\""
    done
    # Run from a clean folder with an empty environment, as on a system that has nothing of
    # this one's.
    mkdir clean
    cp "$program" clean/
    mv source.bin clean/
    cd clean
    split_and_compare env -i ./kavren
    cd ..
    check_manual_page "root/$folder/kavren.1"
    ;;
zip)
    mkdir root
    (cd root && cmake -E tar xf "$package")
    folder=$(basename "$package" .zip)
    expect_files root "$folder/KAVRN_EN.TXT
$folder/KAVRN_IT.TXT
$folder/LICENSE.TXT
$folder/kavren.exe"
    program=root/$folder/kavren.exe
    # LICENSE.TXT is LICENSE with the line ends of Windows.
    tr -d '\r' < "root/$folder/LICENSE.TXT" | cmp - "$here/LICENSE" || fail "LICENSE.TXT differs from LICENSE"
    [ "$(grep -c "$(printf '\r')\$" "root/$folder/LICENSE.TXT")" -eq "$(wc -l < "$here/LICENSE")" ] ||
        fail "LICENSE.TXT has lines without CR LF"
    # The version resource, as Explorer shows it in the file's Properties.
    for pair in "ProductName=KAVREN" "FileVersion=1.1" "ProductVersion=1.1" "OriginalFilename=kavren.exe" \
                "LegalCopyright=Copyright (c) 2026 KAVREN developers"; do
        value=$(version_value "$program" "${pair%%=*}")
        [ "$value" = "${pair#*=}" ] || fail "version resource: ${pair%%=*} is '$value', not '${pair#*=}'"
    done
    version_value "$program" FileDescription | grep -q "splits a file" || fail "version resource: no FileDescription"
    # The fixed part: its signature, structure version 1.0, file and product version 1.1.0.0.
    wrestool -x --raw -t 16 "$program" | od -An -v -tx1 | tr -d ' \n' |
        grep -q "bd04effe00000100010001000000000001000100" || fail "version resource: the numbers are not 1.1.0.0"
    # The manifest, which Windows refuses to start a program with when it is malformed.
    wrestool -x --raw -t 24 -n 1 "$program" > manifest.xml
    [ -s manifest.xml ] || fail "no application manifest"
    if command -v xmllint >/dev/null; then
        xmllint --noout manifest.xml || fail "the manifest is no well-formed XML"
    fi
    grep -q 'requestedExecutionLevel level="asInvoker"' manifest.xml || fail "the manifest does not ask for asInvoker"
    grep -q '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' \
        manifest.xml || fail "the manifest does not ask for UTF-8 as the ANSI code page"
    for id in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
        grep -q "supportedOS Id=\"{$id}\"" manifest.xml || fail "the manifest lacks the supported system $id"
    done
    if command -v wine >/dev/null; then
        split_and_compare wine "$program"
    fi
    ;;
build)
    # README's install and removal recipes as they stand, without their sudo, pointed at a scratch
    # prefix that holds the shared folders already, one of them empty: the program installed is
    # stripped, and the removal leaves the prefix as it was.
    build=$package
    readme_line() { grep -E "^    $1" "$here/README.md" | head -n1 | sed 's/^ *//; s/sudo //g'; }
    install=$(readme_line '.*sudo cmake --install' | sed 's/.*&& *//')
    removal=$(readme_line 'sudo ' | grep -v -e '--install' -e 'apt-get')
    [ -n "$install" ] && [ -n "$removal" ] || fail "README.md has no install or no removal recipe"
    install_into() { (cd "$here" && eval "$(printf '%s' "$install" | sed "s|build/release|$build|g") --prefix '$1'") > install.txt 2>&1 ||
        fail "the install failed: $(cat install.txt)"; }
    remove_from() { (cd "$here" && eval "$(printf '%s' "$removal" | sed "s|build/release|$build|g; s|cmake -P|cmake -D PREFIX='$1' -P|")") > removal.txt 2>&1 ||
        fail "the removal recipe failed: $removal: $(cat removal.txt)"; }
    installed="bin/kavren share/man/man1/kavren.1.gz share/doc/kavren/KAVRN_EN.TXT share/doc/kavren/KAVRN_IT.TXT share/doc/kavren/LICENSE"
    mkdir -p prefix/bin prefix/share/doc prefix/share/man/man1
    touch prefix/share/doc/other
    find prefix | LC_ALL=C sort > before.txt
    install_into "$work/prefix"
    for file in $installed; do
        [ -f "prefix/$file" ] || fail "the install made no $file"
    done
    check_stripped prefix/bin/kavren
    remove_from "$work/prefix"
    find prefix | LC_ALL=C sort > after.txt
    diff before.txt after.txt > left.txt || fail "the prefix is not as it was after the removal: $(cat left.txt)"
    # A staged install (DESTDIR) beside a real one in the same prefix: the removal with the same
    # DESTDIR takes the staged copy and leaves the real one.
    install_into "$work/prefix"
    DESTDIR=$work/stage install_into "$work/prefix"
    DESTDIR=$work/stage remove_from "$work/prefix"
    for file in $installed; do
        [ -f "prefix/$file" ] || fail "the removal of the staged install removed $work/prefix/$file"
        [ -e "stage$work/prefix/$file" ] && fail "the removal of the staged install left $file"
    done
    # What the removal takes is what this build installs, and only where it is the file this build
    # installs: not a file the install manifest names, which its user can write, nor a file that
    # was changed, whose name the removal gives.
    touch victim
    cp "$build/install_manifest.txt" manifest.txt
    echo "$work/victim" >> "$build/install_manifest.txt"
    echo changed >> prefix/share/doc/kavren/LICENSE
    remove_from "$work/prefix"
    cp manifest.txt "$build/install_manifest.txt"
    [ -f victim ] || fail "the removal removed a file that the install manifest named: $removal"
    [ -f prefix/share/doc/kavren/LICENSE ] || fail "the removal removed a changed LICENSE"
    grep -qF "$work/prefix/share/doc/kavren/LICENSE" removal.txt || fail "the removal does not say that it kept the changed LICENSE: $(cat removal.txt)"
    [ -e prefix/bin/kavren ] && fail "the removal left bin/kavren"
    # A folder of the prefix that is a link out of it: the install writes through it, but the
    # removal does not follow it, and names what it kept there; the files in the prefix go.
    rm -rf prefix outside
    mkdir -p prefix/share/man outside
    ln -s "$work/outside" prefix/share/man/man1
    install_into "$work/prefix"
    remove_from "$work/prefix"
    [ -f outside/kavren.1.gz ] || fail "the removal followed prefix/share/man/man1, a link out of the prefix"
    grep -qF "$work/prefix/share/man/man1/kavren.1.gz" removal.txt || fail "the removal does not say that it kept the manual page behind a link: $(cat removal.txt)"
    [ -e prefix/bin/kavren ] && fail "the removal left bin/kavren beside a linked folder"
    # A file it cannot remove (a folder read-only to it) is named as kept, never as removed, and
    # the removal fails.
    rm -rf prefix
    install_into "$work/prefix"
    read_only_bin="chmod a-w '$work/prefix/bin' &&"
    [ "$(id -u)" -eq 0 ] && read_only_bin="mount --bind '$work/prefix/bin' '$work/prefix/bin' && mount -o remount,bind,ro '$work/prefix/bin' &&"
    (cd "$here" && unshare_if_root sh -c "$read_only_bin cmake -D PREFIX='$work/prefix' -P '$build/uninstall.cmake'") > removal.txt 2>&1 &&
        fail "the removal succeeded where it could not remove bin/kavren: $(cat removal.txt)"
    chmod u+w prefix/bin
    [ -f prefix/bin/kavren ] || fail "bin/kavren went from a read-only folder"
    grep -qF "kept $work/prefix/bin/kavren" removal.txt || fail "the removal does not say that it kept bin/kavren: $(cat removal.txt)"
    grep -q "removed $work/prefix/bin/kavren" removal.txt && fail "the removal says it removed a file it kept: $(cat removal.txt)"
    # A file its user cannot read is not known to be the build's: it is named and kept (root reads
    # every file).
    if [ "$(id -u)" -ne 0 ]; then
        rm -rf prefix
        install_into "$work/prefix"
        chmod 000 prefix/share/doc/kavren/LICENSE
        (cd "$here" && cmake -D PREFIX="$work/prefix" -P "$build/uninstall.cmake") > removal.txt 2>&1 &&
            fail "the removal succeeded where it could not read LICENSE: $(cat removal.txt)"
        grep -qF "kept $work/prefix/share/doc/kavren/LICENSE" removal.txt || fail "the removal does not say that it kept an unreadable LICENSE: $(cat removal.txt)"
        chmod 644 prefix/share/doc/kavren/LICENSE
    fi
    # A relative prefix and DESTDIR, as the install takes them: against the working folder.
    rm -rf prefix relative
    mkdir relative
    (cd relative && DESTDIR=stage cmake --install "$build" --prefix prefix && DESTDIR=stage cmake -D PREFIX=prefix -P "$build/uninstall.cmake") > removal.txt 2>&1 ||
        fail "the install or removal with a relative prefix failed: $(cat removal.txt)"
    left=$(find relative -type f)
    [ -z "$left" ] || fail "the removal with a relative prefix and DESTDIR left $left"

    # The compile line of a build of main.cpp configured with the options and the environment
    # given, and the link line of the program.
    compile_line() {
        options=$1
        shift
        rm -rf flags
        # shellcheck disable=SC2086 # the options are words
        env "$@" cmake -S "$here" -B flags -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $options > flags.log 2>&1 || fail "configure failed: $(cat flags.log)"
        grep -F '"command"' flags/compile_commands.json | grep -F 'src/cli/main.cpp' | head -n1
    }
    link_line() { cat flags/src/CMakeFiles/kavren.dir/link.txt; }
    last() { grep -oE " $1[^ ]*" | tail -n1; }
    levels() { grep -oE ' -(O|g)[^ ]*' | tr -d '\n'; }
    # CXXFLAGS from the environment set the optimisation and debug levels: the last -O and -g of
    # the compile line are theirs.
    for flags in -O1 "-O1 -g1"; do
        line=$(compile_line "" CXXFLAGS="$flags")
        [ "$(echo "$line" | last -O)" = " -O1" ] || fail "CXXFLAGS=$flags compiles with $line"
        [ "$(echo "$line" | last -g)" = "$(echo " $flags" | last -g)" ] || fail "CXXFLAGS=$flags compiles with another debug level: $line"
    done
    # Without them the levels are -g -O2 with -DNDEBUG (-O0 for noopt), whether the flags come from
    # dpkg-buildflags, from the project's own set (as on a system without Linux or dpkg), or
    # hardening is off, and for Win32 too.
    win32=""
    command -v x86_64-w64-mingw32-g++-posix > /dev/null && win32=-DCMAKE_TOOLCHAIN_FILE=$here/cmake/mingw-w64-x86_64.cmake
    for options in "" -DKAVREN_DPKG_BUILDFLAGS=OFF -DKAVREN_HARDENING=OFF $win32; do
        for build_options in "" noopt; do
            line=$(compile_line "$options" DEB_BUILD_OPTIONS=$build_options)
            expected=" -g -O2"
            [ -n "$build_options" ] && expected=" -g -O0"
            [ "$(echo "$line" | levels)" = "$expected" ] || fail "configured with '$options' DEB_BUILD_OPTIONS=$build_options, the levels are $(echo "$line" | levels): $line"
            echo "$line" | grep -q -- " -DNDEBUG " || fail "configured with '$options', no -DNDEBUG: $line"
            if [ -n "$build_options" ]; then
                echo "$line" | grep -q _FORTIFY_SOURCE && fail "configured with '$options' and noopt, _FORTIFY_SOURCE: $line"
            fi
        done
    done
    # The project's own set is Debian's, each flag where the compiler and the linker take it.
    line=$(compile_line -DKAVREN_DPKG_BUILDFLAGS=OFF)
    for flag in -Wdate-time -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security "-ffile-prefix-map=$here=."; do
        echo "$line" | grep -qF -- " $flag " || fail "the project's own flags lack $flag: $line"
    done
    for flag in -Wl,-z,relro -Wl,-z,now; do
        link_line | grep -qF -- " $flag " || fail "the project's own flags lack $flag: $(link_line)"
    done
    if [ -n "$win32" ]; then
        line=$(compile_line "$win32")
        for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
            echo "$line" | grep -qF -- " $flag " || fail "the Win32 build lacks $flag: $line"
        done
        link_line | grep -qF -- "-z," && fail "the Win32 build links with ELF flags: $(link_line)"
    fi
    # _FORTIFY_SOURCE that CXXFLAGS name in any form is theirs alone; Fedora's flags (without its
    # -specs= files) and Debian's level 3 build under warnings as errors, and the program splits.
    fedora="-O2 -flto=auto -ffat-lto-objects -fexceptions -g -grecord-gcc-switches -pipe -Wall -Werror=format-security -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong -fasynchronous-unwind-tables -fstack-clash-protection -fcf-protection"
    for options in "" -DKAVREN_DPKG_BUILDFLAGS=OFF; do
        for flags in "-O2 -g -D_FORTIFY_SOURCE=3" "-O2 -Wp,-D_FORTIFY_SOURCE=3" "-O2 -U_FORTIFY_SOURCE" "$fedora"; do
            line=$(compile_line "$options" CXXFLAGS="$flags")
            [ "$(echo "$line" | grep -o _FORTIFY_SOURCE | wc -l)" = "$(echo "$flags" | grep -o _FORTIFY_SOURCE | wc -l)" ] ||
                fail "CXXFLAGS=$flags configured with '$options' compile with another _FORTIFY_SOURCE: $line"
        done
    done
    for flags in "-O2 -g -D_FORTIFY_SOURCE=3" "$fedora"; do
        compile_line -DKAVREN_WERROR=ON CXXFLAGS="$flags" > /dev/null
        cmake --build flags --target kavren > flags.log 2>&1 || fail "CXXFLAGS=$flags do not build under -Werror: $(grep -m5 -e error -e warning flags.log)"
        split_and_compare flags/kavren
    done
    # A Debian maintainer's append comes after the project's warnings and levels.
    if command -v dpkg-buildflags >/dev/null; then
        line=$(compile_line "" CXXFLAGS=-O1 DEB_CXXFLAGS_MAINT_APPEND=-O3)
        [ "$(echo "$line" | last -O)" = " -O3" ] || fail "DEB_CXXFLAGS_MAINT_APPEND=-O3 compiles with $line"
        line=$(compile_line "" DEB_CXXFLAGS_MAINT_APPEND="-O3 -Wno-conversion")
        [ "$(echo "$line" | last -O)" = " -O3" ] || fail "DEB_CXXFLAGS_MAINT_APPEND=-O3 compiles with $line"
        [ "$(echo "$line" | last '-W(no-)?conversion')" = " -Wno-conversion" ] || fail "DEB_CXXFLAGS_MAINT_APPEND=-Wno-conversion comes before -Wconversion: $line"
    fi
    # CXXFLAGS are read at a folder's first configure only: a later one warns when they are set
    # and differ, and says nothing when they are the same or unset.
    while read -r first again expected; do
        compile_line "" "$first" > /dev/null
        env "$again" cmake -S "$here" -B flags > again.log 2>&1 || fail "configure again failed: $(cat again.log)"
        if grep -q CXXFLAGS again.log; then warned=warns; else warned=quiet; fi
        [ "$warned" = "$expected" ] || fail "configured with $first, then with $again: the configure $warned: $(cat again.log)"
    done <<EOF
--unset=CXXFLAGS CXXFLAGS=-O1 warns
--unset=CXXFLAGS --unset=CXXFLAGS quiet
CXXFLAGS=-O1 CXXFLAGS=-O3 warns
CXXFLAGS=-O1 CXXFLAGS=-O1 quiet
CXXFLAGS=-O1 --unset=CXXFLAGS quiet
EOF
    ;;
*)
    fail "unknown kind $kind"
    ;;
esac
echo "check_package: $kind $(basename "$package") is sound"
