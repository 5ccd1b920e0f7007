#!/bin/sh
# The manual page renders without a warning, and it and the help files tell the user what the
# program really does: every size preset with its byte count (README's table too), one unit for
# the largest source, and rebuild examples that can never write over the original (the status
# codes have a check of their own, check_status_docs.sh). The manual page has the sections a
# distribution expects. The help files are ASCII with CRLF line ends, for Windows' editors.
# Usage: doc_facts | check_docs.sh DOCS_FOLDER
# doc_facts (tests/doc_facts.cpp) prints the program's own tables: "preset NAME BYTES" lines, and
# a "grown MESSAGE" line, the message of a source that grew during the split past its part
# numbers, which every document gives.
docs=$1
status=0
fail() { echo "$*"; status=1; }
unexplained=$(mktemp)
figures=$(mktemp)
trap 'rm -f "$unexplained" "$figures"' EXIT

facts=$(cat)
grown=$(printf '%s\n' "$facts" | sed -n 's/^grown //p')
[ -n "$grown" ] || fail "no grown source's message on standard input"

# "NAME:BYTES" for each preset.
presets=$(printf '%s\n' "$facts" | sed -n 's/^preset \([A-Z0-9]*\) \([0-9]*\)$/\1:\2/p')
[ -n "$presets" ] || fail "no size presets on standard input"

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
done

# README's table of switches has every preset too.
readme=$(tr '\n' ' ' < "$docs/../README.md")
for pair in $presets; do
    printf '%s' "$readme" | grep -q "${pair%:*}.\{0,40\}${pair#*:}" || fail "README.md: no ${pair%:*} of ${pair#*:} bytes"
done

# Every example that rebuilds the file (cat PARTS > TARGET, COPY /B PARTS TARGET) writes where
# the original cannot be: joined into the original's path, the shell (or COPY, when told yes)
# empties it before it is read, and after a split that failed half-way it is lost. The original
# may have any name in any folder, so a target passes only when it cannot be the original: its
# name is a new one (rebuilt..., ricostruito...), or its folder is made by a mkdir before it in
# the same command, which fails when the folder exists, or the shell's set -C is in force, so
# that > never writes over a file. The usage screen's fixed example, FILE_1+FILE_2+FILE_3 FILE,
# is the only one allowed otherwise. A command broken after its > is joined with the next line.
for file in "$page" "$docs/KAVRN_EN.TXT" "$docs/KAVRN_IT.TXT" "$docs/../README.md"; do
    tr -d '\r' < "$file" | sed -e ':a' -e '/> *$/{N;s/\n/ /;ba' -e '}' | awk -v file="$file" '
        function check(target, before, command,    name, folder, low) {
            gsub(/["\047`]/, "", target)
            sub(/[).,;:]+$/, "", target)
            name = target
            sub(/.*[\/\\]/, "", name)
            folder = ""
            if (target ~ /[\/\\]/) { folder = target; sub(/[\/\\][^\/\\]*$/, "", folder) }
            low = tolower(before)
            if (tolower(name) ~ /^(rebuilt|ricostruito)([._-]|$)/) return
            if (folder != "" && index(low, "mkdir " tolower(folder) " ") > 0) return
            if (index(before, "set -C") > 0 || index(before, "set \\-C") > 0) return
            if (index(command, "FILE_1+FILE_2+FILE_3 FILE") > 0) return
            printf "%s:%d: the rebuild may write over the original: %s\n", file, NR, command
        }
        {
            line = $0
            done = 0
            while (match(line, /cat +[^>|;&`]*_[^>|;&`]*> *[^ `);&|]+/)) {
                command = substr(line, RSTART, RLENGTH)
                target = command
                sub(/^[^>]*> */, "", target)
                check(target, substr($0, 1, done + RSTART - 1), command)
                done += RSTART + RLENGTH - 1
                line = substr(line, RSTART + RLENGTH)
            }
            line = $0
            done = 0
            while (match(tolower(line), /copy +\/b +[^ ]*_[^ ]* +[^ ]+/)) {
                command = substr(line, RSTART, RLENGTH)
                target = command
                sub(/.* /, "", target)
                check(target, substr($0, 1, done + RSTART - 1), command)
                done += RSTART + RLENGTH - 1
                line = substr(line, RSTART + RLENGTH)
            }
        }' > "$unexplained"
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
    # The grown source's line as the program prints it, blanks squeezed (a line break, a help
    # file's indent) and the manual page's apostrophes read as such.
    printf '%s' "$text" | sed "s/\\\\(aq/'/g" | tr -s ' ' | grep -qF "$grown" ||
        fail "$file: not the grown source's line, $grown"
    case "$file" in
    *.TXT) printf '%s' "$text" | grep -q "File path exceeds 256 characters (file '...')" ||
        fail "$file: the destination's OUT OF RANGE line is not the one the program prints" ;;
    *.1 | *.md) printf '%s' "$text" | grep -q "_??" || fail "$file: no glob of the parts' exact width" ;;
    esac
done

# The checksum recipes of README and the manual page, run as written beside the original and
# its parts: the sum is kept without a name, so that no check can read the original through a
# name or a path it stores, and the check compares the parts' bytes with it. It must pass on the
# parts as they were made and fail once a byte is appended to the last.
checksum_recipe() {
    case "$1" in
    *.1) sed -n 's/^\$ \(.*sha256sum.*\)$/\1/p' "$1" | sed 's/\\-/-/g; s/\\e/\\/g' ;;
    *) sed -n 's/^    \(.*sha256sum.*\)$/\1/p' "$1" | sed 's/  *#.*$//' ;;
    esac
}
for file in "$page" "$docs/../README.md"; do
    recipe=$(checksum_recipe "$file")
    make=$(printf '%s\n' "$recipe" | grep -E '> *[^ ]+\.sha256' | head -n1)
    name=$(printf '%s' "$make" | sed -n 's/.*> *\([^ ]*\)\.sha256.*/\1/p')
    [ -n "$name" ] || { fail "$file: no recipe that makes a checksum file"; continue; }
    printf '%s\n' "$recipe" | grep -E 'sha256sum .*(-c|--check)' > "$unexplained" &&
        fail "$file: checks the file the checksum file names, which may be the original: $(cat "$unexplained")"
    for parts in intact corrupted; do
        folder=$(mktemp -d)
        (
            cd "$folder" || exit 1
            head -c 3000 /dev/urandom > "$name"
            head -c 1000 "$name" > "${name}_1"
            tail -c +1001 "$name" | head -c 1000 > "${name}_2"
            tail -c +2001 "$name" > "${name}_3"
            HOME=$folder sh -c "$make" > /dev/null 2>&1 || { echo "$file: $make failed"; exit 0; }
            [ $parts = corrupted ] && printf x >> "${name}_3"
            printf '%s\n' "$recipe" | grep -vxF -- "$make" | while read -r check; do
                if HOME=$folder sh -c "$check" > /dev/null 2>&1; then
                    [ $parts = corrupted ] && echo "$file: $check passes parts with a byte appended"
                else
                    [ $parts = intact ] && echo "$file: $check fails on the parts as they were made"
                fi
            done
        ) > "$unexplained"
        rm -rf "$folder"
        [ -s "$unexplained" ] && fail "$(cat "$unexplained")"
    done
done

# The quick start's split asks its question on the terminal; the run without one has /F.
sed -n '/^## Quick start/,/^## [^Q]/p' "$docs/../README.md" | grep -qE '^    .*kavren .*/F( |$)' ||
    fail "README.md: the quick start shows no run with /F, for a split without a terminal"

# --- Documented figures ---
# Each figure of the program's behaviour that a document states (the grace time, the escape wait,
# the read size, the output buffer, the percentage line and what follows from them) stands in
# the words that documented_facts.txt gives for that document, filled with the figure that
# doc_facts printed from the code ("fact NAME VALUE" lines). A figure that no row names fails
# too, so that a new one is not printed for nothing.
printf '%s\n' "$facts" | sed -n 's/^fact //p' > "$figures"
[ -s "$figures" ] || fail "no documented figures on standard input"
awk -v root="$docs/.." -v table="$(dirname "$0")/documented_facts.txt" '
    function flatten(path,    line, text, got) {
        text = ""
        while ((got = (getline line < path)) > 0) {
            sub(/\r$/, "", line)
            sub(/^[ \t]+/, "", line)
            if (path ~ /\.1$/) {
                gsub(/\\-/, "-", line)
                gsub(/\\\(aq/, "\047", line)
                gsub(/\\&/, "", line)
                gsub(/\\e/, "\\", line)
            }
            text = text (text == "" ? "" : " ") line
        }
        if (got < 0) { printf "%s: cannot be read\n", path; return "" }
        close(path)
        return text
    }
    # PHRASE with each {NAME} replaced by its figure; "" with a message for an unknown name.
    function filled(phrase, where,    out, name) {
        out = ""
        while (match(phrase, /\{[a-z_0-9]+\}/)) {
            name = substr(phrase, RSTART + 1, RLENGTH - 2)
            if (!(name in figure)) { printf "%s: no figure named %s\n", where, name; return "" }
            used[name] = 1
            out = out substr(phrase, 1, RSTART - 1) figure[name]
            phrase = substr(phrase, RSTART + RLENGTH)
        }
        return out phrase
    }
    {
        name = $1
        figure[name] = substr($0, length(name) + 2)
        printed[name] = 1
    }
    END {
        chunk = figure["read_chunk_bytes"] + 0
        line = figure["progress_line"]
        gsub(/\\r/, "\r", line)
        if (chunk > 0) {
            figure["read_chunk_kib"] = sprintf("%g", chunk / 1024)
            figure["lines_per_gib"] = sprintf("%d", 1073741824 / chunk)
            figure["log_mb"] = sprintf("%.1f", 1073741824 / chunk * length(line) / 1000000)
        }
        figure["line_bytes"] = length(line)
        number = 0
        while ((got = (getline row < table)) > 0) {
            where = table ":" ++number
            if (row ~ /^#/ || row ~ /^[ \t]*$/) continue
            split(row, field, / \| /)
            fact = field[1]
            document = field[2]
            phrase = substr(row, length(fact) + length(document) + 7)
            if (fact == "" || document == "" || phrase == "") { printf "%s: not FACT | DOCUMENT | PHRASE\n", where; continue }
            if (index(phrase, "{" fact "}") == 0) printf "%s: the phrase does not give %s\n", where, fact
            if (!(document in text)) text[document] = flatten(root "/" document)
            wanted = filled(phrase, where)
            if (wanted != "" && index(text[document], wanted) == 0)
                printf "%s: does not say \"%s\" (%s, from the code; %s)\n", document, wanted, fact, where
        }
        if (got < 0) printf "%s: cannot be read\n", table
        for (name in printed)
            if (!(name in used)) printf "%s: the figure %s stands in no document\n", table, name
    }' "$figures" > "$unexplained"
# Not through fail: dash's echo would read the \r of the percentage line as a carriage return.
[ -s "$unexplained" ] && { cat "$unexplained"; status=1; }
# --- end of the documented figures ---

# README names every package that .ci/run installs where it is missing, and no other.
ci_packages=$(sed -n '/^## Presets and tools/,$p' "$docs/../README.md" | tr '\n' ' ' |
    sed -n 's/.*`\.ci\/run` is what CI runs: it installs what is missing (\([^)]*\)).*/\1/p')
[ -n "$ci_packages" ] || fail "README.md: no list of the packages that .ci/run installs"
installed=$(grep -o 'missing+=([^)]*)' "$docs/../.ci/run" | sed 's/^missing+=(//; s/)$//')
for package in $installed; do
    printf '%s' "$ci_packages" | grep -qF "\`$package\`" || fail "README.md: .ci/run installs $package, which its list does not name"
done
for package in $(printf '%s' "$ci_packages" | tr -d '`,'); do
    printf ' %s ' $installed | grep -qF " $package " || fail "README.md: names $package, which .ci/run does not install"
done

# Under Wine, Ctrl+\ ends the program with 0 whatever it is doing: a document that tells the
# Wine user that only 0 means complete parts names that exception, as README does.
for file in "$docs/../README.md" "$docs/KAVRN_EN.TXT" "$docs/KAVRN_IT.TXT"; do
    grep -q 'Wine' "$file" && ! grep -qF 'Ctrl+\' "$file" && fail "$file: says nothing of Ctrl+\\, which under Wine ends the program with 0"
done

# The manual page speaks of the POSIX program, whose statuses are those its EXIT STATUS section
# lists (-1 is 255 there) and a shell's 128 + n for a signal: "exit status N" anywhere in it is
# one of them.
listed=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /{/^\.TP/{n;s/^\.B //p;};}' "$page")
[ -n "$listed" ] || fail "$page: no statuses in EXIT STATUS"
for said in $(tr '\n' ' ' < "$page" | sed 's/\\-/-/g' | grep -oE 'exit status -?[0-9]+' | sed 's/exit status //'); do
    printf ' %s ' $listed | grep -qF " $said " || [ "$said" -gt 128 ] ||
        fail "$page: exit status $said, which EXIT STATUS does not list"
done

if [ "$linted" = no ]; then
    echo "neither mandoc nor groff: the manual page was not rendered"
    [ $status -eq 0 ] && exit 77
fi
exit $status
