#!/bin/sh
# Compares two directories written by conformance_dump: the bytes on flash
# and the report texts must be identical, except the file name and line an
# error names and the build date some schemes log at start-up.  Those
# differences are listed apart; any other one fails.
#
#     compare_dumps.sh BEFORE AFTER
set -eu
[ $# -eq 2 ] || { echo "usage: $0 BEFORE AFTER" >&2; exit 2; }
strip() {
    sed -E -e 's/ \(\.\.\\[^ ]* line [0-9]+\)/ (FILE line N)/g' \
        -e 's/ built on [A-Z][a-z]{2} [ 0-9]{2} [0-9]{4} [0-9:]{8}/ built on DATE/' "$1"
}
status=0
for f in "$1"/*.txt; do
    n=$(basename "$f")
    if [ ! -f "$2/$n" ]; then
        echo "missing in $2: $n"
        status=1
        continue
    fi
    if ! cmp -s "$f" "$2/$n"; then
        if [ "$(strip "$f")" = "$(strip "$2/$n")" ]; then
            echo "error location or build date only: $n"
            diff "$f" "$2/$n" | grep '^[<>]' | sed 's/^/    /'
        else
            echo "DIFFERS: $n"
            diff "$f" "$2/$n" | head -20 | sed 's/^/    /'
            status=1
        fi
    fi
done
for f in "$2"/*.txt; do
    [ -f "$1/$(basename "$f")" ] || { echo "new in $2: $(basename "$f")"; status=1; }
done
[ $status -eq 0 ] && echo "dumps identical (bytes on flash and texts)"
exit $status
