#!/usr/bin/env bash
# The README.txt of the Windows zip: what of README.md concerns a Windows
# user, as plain text with CR LF line ends (Notepad's, and cmd's `type`).
#   packaging/readme_windows.sh README.md > README.txt
# The title and its introduction, then the sections named below (a "##"
# heading with everything under it but the "###" subsections left out).
# A section that is not found fails, so that a renamed heading cannot
# leave it out unnoticed.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 README.md" >&2; exit 2; }

awk -v keep='Downloads|Using it day to day|Windows|Licence' \
    -v drop='On Linux|On a web host|Making a release|Setting up|The pictures' '
BEGIN { n = split(keep, wanted, "|"); split(drop, dropped, "|"); section = 1; on = 1 }
function listed(title, list,   i) { for (i in list) if (list[i] == title) return 1; return 0 }
function underline(text, ch,   line) { line = text; gsub(/./, ch, line); return line }
/^## / {
    title = substr($0, 4)
    on = section = listed(title, wanted)
    if (on) { found[title] = 1; print title; print underline(title, "-") }
    next
}
/^### / {
    title = substr($0, 5)
    on = section && !listed(title, dropped)
    if (on) { print title; print underline(title, "~") }
    next
}
/^# / { title = substr($0, 3); print title; print underline(title, "="); next }
!on { next }
{
    line = $0
    # A picture stands as its description.
    if (line ~ /^!\[/) {
        sub(/^!\[/, "", line)
        sub(/\]\([^)]*\)[[:space:]]*$/, "", line)
        line = "(Picture: " line ")"
    }
    gsub(/\[LICENSE\]\(LICENSE\)/, "LICENSE.txt", line)
    # Links keep their text; code, bold and emphasis lose their marks.
    while (match(line, /\[[^]]*\]\([^)]*\)/)) {
        text = substr(line, RSTART + 1, RLENGTH)
        sub(/\]\(.*/, "", text)
        line = substr(line, 1, RSTART - 1) text substr(line, RSTART + RLENGTH)
    }
    gsub(/`|\*\*/, "", line)
    print line
}
END {
    for (i = 1; i <= n; i++)
        if (!(wanted[i] in found)) { print "no section \"" wanted[i] "\" in the README" > "/dev/stderr"; exit 1 }
}' "$1" | cat -s | sed 's/$/\r/'
