#!/usr/bin/env bash
# Builds the seed corpora of the harnesses from tests/data (and the example
# parameter files) and runs every harness for the given number of seconds,
# all at once. The corpora grow in BUILD/corpus/<harness>, crashing inputs
# land in BUILD/artifacts/<harness>/, the output of each run in
# BUILD/fuzz-<harness>.log. Exits with 1 when a harness found a fault.
#
#   fuzz/run.sh BUILD SECONDS [harness ...]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?build directory of a -DVORRAN_FUZZ=ON build}
seconds=${2:-30}
shift 2 || shift $#
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(alignment treefile paramfile quartfile subsets checkpoint)

data=tests/data
# Copies the seed files into the corpus, each prefixed with the given bytes
# (the harness options in the first byte), as printf writes them.
seed() {
    local dir=$1 prefix=$2
    shift 2
    for f in "$@"; do
        { printf "$prefix"; cat "$f"; } > "$dir/seed-$(printf '%s' "$prefix" | od -An -tx1 | tr -d ' \\')-$(basename "$f")"
    done
}
for h in "${harnesses[@]}"; do
    corpus=$build/corpus/$h
    mkdir -p "$corpus" "$build/artifacts/$h"
    case $h in
    alignment) seed "$corpus" "" $data/alignment/*.phy $data/fixtures/alignments/*.phy $data/fuzz/alignment/* ;;
    treefile)
        for p in '\000' '\001' '\002' '\003' '\004' '\007'; do
            seed "$corpus" "$p" $data/fixtures/trees/nt_dna7*.nwk $data/fuzz/treefile/*
        done ;;
    paramfile)
        seed "$corpus" '\000' $data/fuzz/paramfile/*
        seed "$corpus" '\001' $data/fuzz/paramfile/*
        seed "$corpus" '\002' $data/fuzz/paramfile/* ;;
    quartfile) seed "$corpus" "" $data/fuzz/quartfile/* ;;
    subsets) seed "$corpus" "" $data/fuzz/subsets/* ;;
    # The harness builds its valid checkpoints itself (from an input it
    # cannot read); the corpus starts with one such input.
    checkpoint) : > "$corpus/seed-empty" ;;
    *) echo "unknown harness $h" >&2; exit 2 ;;
    esac
done

pids=()
for h in "${harnesses[@]}"; do
    # -close_fd_mask=3: the program's own output is not needed (libFuzzer
    # keeps a copy of standard error for its reports).
    "$build/fuzz/fuzz_$h" "$build/corpus/$h" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=16384 -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$h/" > "$build/fuzz-$h.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!harnesses[@]}"; do
    h=${harnesses[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$h.log" | grep -o '[0-9]*$')
        echo "fuzz_$h: no fault in ${runs:-?} executions"
    else
        echo "fuzz_$h: FAULT, see $build/fuzz-$h.log and $build/artifacts/$h/"
        status=1
    fi
done
exit $status
