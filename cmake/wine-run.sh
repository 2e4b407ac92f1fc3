#!/bin/sh
# Runs a test program under wine: wine-run.sh WINE PROGRAM [ARGUMENTS...].
#
# On a busy machine wine now and then fails to start a program at all: it
# ends at once with an error status, having printed nothing.  Such a start
# is tried again, twice at most; a program that ran and printed anything,
# whatever its status, is never run again.
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
try=1
while :; do
    "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$try" -ge 3 ]; then break; fi
    echo "wine-run.sh: $2 did not start (status $status), trying again" >&2
    cat "$err" >&2
    try=$((try + 1))
done
cat "$out"
cat "$err" >&2
exit "$status"
