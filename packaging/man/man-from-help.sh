#!/bin/sh
# man-from-help.sh EXE TEMPLATE OUT VERSION DATE ASSETS: a man page from TEMPLATE with @OPTIONS@ and
# @EXIT_STATUS@ filled from `EXE --help`, so the page lists exactly the flags the program takes.
# The defaults shown are those of an installed program (ASSETS) and of any user (~), not the builder's.
set -eu
exe=$1 template=$2 out=$3 version=$4 date=$5 assets=$6
help=$(mktemp)
trap 'rm -f "$help"' EXIT
env -u XDG_DATA_HOME -u XDG_STATE_HOME HOME='~' QUIVER_ASSETS="$assets" "$exe" --help >"$help"
# Option lines start with two spaces and a dash; the description follows two or more spaces (or
# the next line, indented, when the flag column is full). After the options, "Exit status:" lines.
awk -v version="$version" -v date="$date" -v helpfile="$help" '
function esc(s) { gsub(/\\/, "\\\\", s); gsub(/-/, "\\-", s); if (s ~ /^[.\047]/) s = "\\&" s; return s }
function flush() { if (flag != "") { opts = opts ".TP\n.B " esc(flag) "\n" esc(desc) "\n" } flag = ""; desc = "" }
BEGIN {
    while ((getline line < helpfile) > 0) {
        if (line ~ /^Exit status:/) { section = "exit"; flush(); sub(/^Exit status:[ ]*/, "", line); if (line == "") continue }
        if (section == "exit") {
            if (line ~ /^  [0-9]+  /) { n = line; sub(/^  /, "", n); code = n; sub(/ .*/, "", code); sub(/^[0-9]+  */, "", n)
                exits = exits ".TP\n.B " code "\n" esc(n) "\n" }
            else if (line != "") exits = exits esc(line) "\n"
            continue
        }
        if (line ~ /^  -/) {
            flush(); t = line; sub(/^  /, "", t)
            if (match(t, /   */)) { flag = substr(t, 1, RSTART - 1); desc = substr(t, RSTART + RLENGTH) } else { flag = t; desc = "" }
        } else if (flag != "" && line ~ /^   /) { t = line; sub(/^ */, "", t); desc = (desc == "" ? t : desc " " t) }
        else flush()
    }
    flush()
}
{ gsub(/@PROJECT_VERSION@/, version); gsub(/@QUIVER_RELEASE_DATE@/, date) }
/^@OPTIONS@$/ { printf "%s", opts; next }
/^@EXIT_STATUS@$/ { printf "%s", exits; next }
{ print }
' "$template" >"$out"
