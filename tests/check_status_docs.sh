#!/bin/sh
# The status codes are one change, or none. A code the program can end with (RaisedStatusNames in
# src/status/status_codes.h) is explained in the manual page and both help files, and a code it
# never ends with is named in none of them; "OK", success, is neither (the checksum recipes
# print it too). A code is on that list exactly when src/ returns it: each has its constant,
# named after it (Status and the name's words), which src/ uses outside the status table, and no
# code is made any other way (a cast to StatusCode, a constant not found by raisedStatus).
# Usage: status_facts | check_status_docs.sh DOCS_FOLDER SOURCE_FOLDER
# status_facts (tests/status_facts.cpp) prints "raised CODE NAME" and "unraised CODE NAME" lines.
docs=$1
src=$2
table=$src/status/status_codes.h
status=0
fail() { echo "$*"; status=1; }

facts=$(cat)
raised=$(printf '%s\n' "$facts" | sed -n 's/^raised [0-9]* //p')
failures=$(printf '%s\n' "$facts" | sed -n 's/^raised [1-9][0-9]* //p')
unraised=$(printf '%s\n' "$facts" | sed -n 's/^unraised [0-9]* //p')
[ -n "$failures" ] || fail "no raised status codes on standard input"
[ -n "$unraised" ] || fail "no unraised status codes on standard input"

# Each document as one line, so that a name and its explanation may stand on different lines,
# without the manual page's font changes.
for file in "$docs/kavren.1" "$docs/KAVRN_EN.TXT" "$docs/KAVRN_IT.TXT"; do
    text=$(tr '\r\n' '  ' < "$file" | sed 's/\\f[BIRP]//g')
    problems=$(printf '%s\n' "$failures" | while read -r name; do
        printf '%s' "$text" | grep -qF "$name" || echo "$file: the status $name is not explained"
    done)
    [ -z "$problems" ] || fail "$problems"
    # A name within a raised one ("CANNOT READ" in "CANNOT READ FILE") counts only where it is
    # not that one: the raised names are blotted out first, then each other is looked for as a
    # name of its own, not within a longer word in capitals.
    blotted=$(printf '%s\n' "$raised" | {
        while read -r name; do text=$(printf '%s' "$text" | sed "s/$name/#/g"); done
        printf '%s' "$text"
    })
    problems=$(printf '%s\n' "$unraised" | while read -r name; do
        printf '%s' "$blotted" | grep -qE "(^|[^A-Z])$name(\$|[^A-Z])" &&
            echo "$file: the status $name is explained, which the program never returns"
    done)
    [ -z "$problems" ] || fail "$problems"
done

# Each raised code has its constant, which src/ uses beyond the table.
constants=$(printf '%s\n' "$raised" |
    awk '{ s = "Status"; for (i = 1; i <= NF; ++i) s = s substr($i, 1, 1) tolower(substr($i, 2)); print s " " $0 }')
problems=$(printf '%s\n' "$constants" | while read -r constant name; do
    grep -qF "inline constexpr StatusCode $constant = raisedStatus(\"$name\");" "$table" ||
        echo "$table: $name has no constant $constant = raisedStatus(\"$name\")"
    find "$src" -name '*.cpp' -o -name '*.h' | grep -vxF "$table" | xargs grep -lw "$constant" > /dev/null ||
        echo "src: nothing uses $constant, so no run ends with $name"
done)
[ -z "$problems" ] || fail "$problems"

# No other way to a code: every StatusCode constant is found by raisedStatus, and no cast,
# conversion or brace makes one from a number outside the table.
defined=$(grep -rnE 'constexpr +StatusCode +[A-Za-z]+ *=' "$src" | grep -v '= raisedStatus("')
[ -z "$defined" ] || fail "a status code not found by raisedStatus: $defined"
made=$(grep -rnE 'static_cast<StatusCode>|reinterpret_cast<StatusCode|StatusCode *[({]|\(StatusCode\)' "$src" |
    grep -v "^$table:")
[ -z "$made" ] || fail "a status code made from a number: $made"
exit $status
