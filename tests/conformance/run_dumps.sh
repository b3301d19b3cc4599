#!/bin/sh
# Writes the conformance dumps of every registered scheme into OUTDIR, six
# schemes at a time (see conformance_dump.cpp).
#
#     run_dumps.sh BUILD_DIR OUTDIR
set -eu
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUTDIR" >&2; exit 2; }
mkdir -p "$2"
"$1/tools/nandjob" schemes | cut -f1 |
    xargs -P6 -n4 "$1/tests/conformance/conformance_dump" "$2"
