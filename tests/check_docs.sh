#!/bin/sh
# The manual page renders without a warning, and it and the help files tell the user what the
# program really does: every size preset with its byte count (README's table too), every status
# name the program can print, one unit for the largest source, and rebuild examples that never
# write into the source's own name. The manual page has the sections a distribution
# expects. The help files are ASCII with CRLF line ends, for Windows' editors.
# Usage: check_docs.sh DOCS_FOLDER SIZE_PRESETS_HEADER STATUS_CODES_HEADER
docs=$1
status=0
fail() { echo "$*"; status=1; }
unexplained=$(mktemp)
trap 'rm -f "$unexplained"' EXIT

# The statuses the program can print are those it names in its header, failures only:
# StatusCannotOpenFile is "CANNOT OPEN FILE".
statuses=$(sed -n 's/^inline constexpr StatusCode Status\([A-Za-z]*\) = [0-9]*;$/\1/p' "$3" |
    grep -v '^Ok$' | sed 's/\([a-z]\)\([A-Z]\)/\1 \2/g' | tr 'a-z' 'A-Z')
[ -n "$statuses" ] || fail "$3: no status codes found"

# "NAME:BYTES" for each preset, from the program's own table: {"CD700", 730000000, "..."}.
presets=$(sed -n 's/^ *{"\([A-Z0-9]*\)", \([0-9]*\), ".*"},$/\1:\2/p' "$2")
[ -n "$presets" ] || fail "$2: no size presets found"

page=$docs/kavren.1
linted=no
if command -v mandoc >/dev/null; then
    out=$(mandoc -Tlint -W style "$page" 2>&1) || true
    [ -z "$out" ] || fail "mandoc -Tlint: $out"
    linted=yes
fi
if command -v groff >/dev/null; then
    out=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$out" ] || fail "groff -ww: $out"
    linted=yes
fi

for help in "$docs/KAVRN_EN.TXT" "$docs/KAVRN_IT.TXT"; do
    [ -f "$help" ] || { fail "$help is missing"; continue; }
    lines=$(wc -l < "$help")
    crlf=$(grep -c "$(printf '\r')\$" "$help")
    [ "$lines" -eq "$crlf" ] || fail "$help: $((lines - crlf)) lines without CRLF"
    LC_ALL=C grep -q '[^ -~'"$(printf '\r\t')"']' "$help" && fail "$help: a byte that is not ASCII"
done

# Each file as one line, so that a name and its explanation may stand on different lines.
for file in "$page" "$docs/KAVRN_EN.TXT" "$docs/KAVRN_IT.TXT"; do
    text=$(tr '\r\n' '  ' < "$file")
    for pair in $presets; do
        name=${pair%:*}
        bytes=${pair#*:}
        printf '%s' "$text" | grep -q "$name.\{0,40\}$bytes" || fail "$file: no $name of $bytes bytes"
    done
    printf '%s\n' "$statuses" | while read -r name; do
        printf '%s' "$text" | grep -q "$name" || echo "$file: the status $name is not explained"
    done > "$unexplained"
    [ -s "$unexplained" ] && fail "$(cat "$unexplained")"
done

# README's table of switches has every preset too.
readme=$(tr '\n' ' ' < "$docs/../README.md")
for pair in $presets; do
    printf '%s' "$readme" | grep -q "${pair%:*}.\{0,40\}${pair#*:}" || fail "README.md: no ${pair%:*} of ${pair#*:} bytes"
done

# Every example that rebuilds the file writes a new name: joined into the source's own name
# beside the parts, the shell (or COPY, when told yes) empties the source before it is read.
# The usage screen's fixed example, FILE_1+FILE_2+FILE_3 FILE, is the only one allowed.
for file in "$page" "$docs/KAVRN_EN.TXT" "$docs/KAVRN_IT.TXT" "$docs/../README.md"; do
    tr -d '\r' < "$file" | grep -nE 'cat +([^ _`]+)_[^>`]*> *\1([ `);]|$)' | sed "s|^|$file: rebuilds into the source: |" > "$unexplained"
    tr -d '\r' < "$file" | grep -niE 'copy +/b +([^ +_]+)_[^ ]* +\1( |$)' | grep -v 'FILE_1+FILE_2+FILE_3 FILE' |
        sed "s|^|$file: rebuilds into the source: |" >> "$unexplained"
    [ -s "$unexplained" ] && fail "$(cat "$unexplained")"
done

# The sections a distribution's manual page has, and the lines between the POSIX words and the
# Win32 grammar.
for section in "FILES" "AUTHORS" "REPORTING BUGS" "COPYRIGHT"; do
    grep -q "^\.SH $section\$" "$page" || fail "$page: no $section section"
done
for word in "--help" "--version"; do
    grep -qxF ".B \\-\\-${word#--}" "$page" || fail "$page: $word is not explained"
done

# One unit for the largest source, with its exact byte count; and the glob that joins the parts
# is one of their exact width, which the parts of another split cannot match.
for file in "$page" "$docs/KAVRN_EN.TXT" "$docs/KAVRN_IT.TXT" "$docs/../README.md"; do
    text=$(tr '\r\n' '  ' < "$file" | sed 's/\\[%&]//g')
    if [ "$file" != "$docs/../README.md" ]; then
        printf '%s' "$text" | grep -q "4 GiB (4294967296 byte" || fail "$file: no 4 GiB (4294967296 bytes)"
    fi
    printf '%s' "$text" | grep -q "4 GB" && fail "$file: says 4 GB"
    case "$file" in
    *.TXT) printf '%s' "$text" | grep -q "File path exceeds 256 characters (file '...')" ||
        fail "$file: the destination's OUT OF RANGE line is not the one the program prints" ;;
    *.1 | *.md) printf '%s' "$text" | grep -q "_??" || fail "$file: no glob of the parts' exact width" ;;
    esac
done

if [ "$linted" = no ]; then
    echo "neither mandoc nor groff: the manual page was not rendered"
    [ $status -eq 0 ] && exit 77
fi
exit $status
