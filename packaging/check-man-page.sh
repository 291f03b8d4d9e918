#!/usr/bin/env bash
# Checks an installed-form manual page (.1.gz) against the program it documents:
# man reads it without a warning, it has the sections a reader looks for, and it
# names every command and option that the program's own --help lists.
# Usage: check-man-page.sh PAGE.1.gz PROGRAM
set -euo pipefail
page=$1 program=$2
failed=0
fail() { echo "FAIL: $(basename "$page"): $*" >&2; failed=1; }

# As lintian reads a page: any message from groff or man is a fault.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man failed"
[[ -z $warnings ]] || fail "man says: $warnings"

sections=$(zcat "$page" | sed -n 's/^\.SH  *"\{0,1\}\([^"]*\)"\{0,1\}$/\1/p')
for want in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES "SEE ALSO"; do
  grep -qx "$want" <<<"$sections" || fail "no $want section"
done

text=$(zcat "$page" | groff -man -Tascii -P-cbou 2>/dev/null)
help=$("$program" --help) || fail "$program --help failed"
name=$(basename "$program")
# Commands: the word after the program's name at the start of a usage line.
commands=$(sed -n "s/^ *$name  *\([a-z][a-z]*\).*/\1/p" <<<"$help" | sort -u)
# Options and switches: -x, --word and /word standing on their own.
options=$(grep -oE '(^|[[:space:][|])(--?[a-z][a-z-]*|/[a-z]+)' <<<"$help" | tr -d ' \t[|' | sort -u)
for word in $commands $options; do
  grep -qE "(^|[^[:alnum:]/-])$word([^[:alnum:]-]|$)" <<<"$text" ||
    fail "$name --help names $word, the page does not"
done
[[ -n $options ]] || fail "found no option in $name --help"
exit $failed
