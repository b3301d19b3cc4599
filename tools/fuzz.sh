#!/bin/sh
# Fuzzes one target for a given time:
#     tools/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a directory of tests/fuzz/corpus (job_file, job_run,
# ubi_header, mtk_imfile, mbbs_table).  Builds the target with clang and
# the sanitizers into build-fuzz (FUZZ_BUILD overrides), then fuzzes from
# the checked-in corpus; new inputs go to build-fuzz/corpus/TARGET, a
# finding to build-fuzz/findings/TARGET/.  Once fixed, copy the finding
# into the checked-in corpus: the corpus replay test keeps it fixed.  A
# finding not fixed yet waits in tests/fuzz/findings-pending/TARGET/,
# with a one-line NAME.README of what it shows and where it is fixed.
# job_run is slow (whole jobs, about a second each with the sanitizers):
# give it processes, e.g. -fork=4 -ignore_crashes=1 to go on past findings.
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2; exit 2; }
target=$1
seconds=$2
shift 2
seeds=tests/fuzz/corpus/$target
[ -d "$seeds" ] || { echo "$0: no fuzz target $target (no $seeds)" >&2; exit 2; }
# The longest input that still means something to the target.
case $target in
    mtk_imfile) max_len=6528 ;;   # header, tables and control list pages
    mbbs_table) max_len=8704 ;;   # one table page per socket
    ubi_header) max_len=17408 ;;  # image block 0 (8 pages)
    job_run) max_len=256 ;;       # a job: every field and 15 setting changes
    *) max_len=4096 ;;
esac
build=${FUZZ_BUILD:-build-fuzz}
# tests/fuzz/sanitize_ignore.txt: the hot loops of the board and its
# tests that need no checks (they touch no memory of the module's).
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DNANDALGO_FUZZ=ON -DNANDALGO_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize-ignorelist=$PWD/tests/fuzz/sanitize_ignore.txt" >/dev/null
cmake --build "$build" --target "fuzz_$target"
work=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$work" "$findings"
# Inputs may grow to max_len from the start: the length-limited targets
# (image pages, table pages) mean most past their first few hundred bytes.
exec "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -len_control=0 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$work" "$seeds"
