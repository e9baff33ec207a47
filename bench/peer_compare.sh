#!/usr/bin/env bash
# Side-by-side figures of vorran and a peer program on simulated data sets
# (fixed seeds, made by build/simalign), all under one fixed model: HKY with
# transition/transversion parameter 2 (rate ratio 4), base frequencies from
# the data, 4 Gamma categories (median rates) of shape 0.5; amino acids under
# JTT with frequencies from the data and the same Gamma.
#
#   bench/peer_compare.sh [-b BUILD] [-p PEER] [-w WORKDIR] [-r REPEAT] [-s SECTIONS]
#
#   BUILD     build directory with vorran, simalign and bench_puzzling (default build)
#   PEER      the peer's executable (default $PEER); without it the peer columns are empty
#   WORKDIR   where the data sets and outputs go (default /tmp/vorran_peer_compare)
#   REPEAT    runs per figure, the fastest counts (default 3)
#   SECTIONS  any of: check quartets puzzling qp usertree workers big (default all of them)
#
# Environment: THREADS (the thread counts, default "1 2 4 8 <all cores>"),
# LOADMAX (a measurement on several threads started at a higher 1-minute load
# average than cores - threads + LOADMAX is repeated, up to REPEAT more times;
# default 2), SAMPLE_DNA60 and SAMPLE_AA (random quartets of the exact passes
# on the 60-sequence and amino-acid data, default 20000 and 1000; 0 = all),
# QPTHREADS (the thread counts of section qp, default "1 <all cores>"),
# QPSETS (its data sets, default "d48 u100"; the menu's default numbers of
# steps: 10,000 for 48, 50,000 for 100 sequences).
#
# Times are wall-clock. The pass of this program is the run with all (or the
# sampled) quartets less the same run with one quartet; the peer's is the time
# it reports for its likelihood mapping. Figures per thread are quartets per
# second divided by the threads; efficiency is the speed-up over one thread
# divided by the threads. Each multi-thread figure is printed with the load
# average seen just before the run that gave it.
set -euo pipefail

BUILD=build
PEERBIN=${PEER:-}
WORK=/tmp/vorran_peer_compare
REPEAT=3
SECTIONS="check quartets puzzling qp usertree workers big"
while getopts "b:p:w:r:s:" opt; do
    case $opt in
    b) BUILD=$OPTARG ;;
    p) PEERBIN=$OPTARG ;;
    w) WORK=$OPTARG ;;
    r) REPEAT=$OPTARG ;;
    s) SECTIONS=$OPTARG ;;
    *) sed -n 2,27p "$0" >&2; exit 2 ;;
    esac
done
BUILD=$(cd "$BUILD" && pwd)
SRCDIR=$(cd "$(dirname "$0")/.." && pwd)
OURS=$BUILD/vorran
for f in "$OURS" "$BUILD/simalign"; do
    [ -x "$f" ] || { echo "missing $f (build with -DVORRAN_BENCH=ON and Google Benchmark)" >&2; exit 2; }
done
if [ -n "$PEERBIN" ] && ! [ -x "$PEERBIN" ]; then echo "peer $PEERBIN is not executable" >&2; exit 2; fi
CORES=$(nproc)
THREADS=${THREADS:-"1 2 4 8 $CORES"}
LOADMAX=${LOADMAX:-2}
SAMPLE_DNA60=${SAMPLE_DNA60:-10000}
SAMPLE_AA=${SAMPLE_AA:-500}
PEERDNA='HKY{4}+F+G4{0.5}'
PEERAA='jtt.paml+F+G4{0.5}'
mkdir -p "$WORK"
cd "$WORK"
# The peer's JTT: the exchangeabilities and frequencies this program uses
# (comment lines dropped); +F replaces the frequencies by the data's.
grep -v '^#' "$SRCDIR/tests/data/aa-models/jtt.txt" >jtt.paml

has() { [[ " $SECTIONS " == *" $1 "* ]]; }
load1() { cut -d' ' -f1 /proc/loadavg; }
now() { date +%s.%N; }
# Seconds of a command's run (output to the named log).
timed() {
    local log=$1 t0 t1
    shift
    t0=$(now)
    "$@" >"$log" 2>&1 || { echo "failed: $* (see $WORK/$log)" >&2; exit 1; }
    t1=$(now)
    echo "$t0 $t1" | awk '{printf "%.4f", $2 - $1}'
}
# Whether a run on $1 threads started at load $2 counts as disturbed.
busy() { awk -v l="$2" -v t="$1" -v c="$CORES" -v m="$LOADMAX" 'BEGIN{exit !(t > 1 && l > c - t + m)}'; }
# best THREADS LOG CMD...: the fastest of REPEAT runs (more while the load was
# high); sets BEST and BESTLOAD.
best() {
    local threads=$1 log=$2 n=0 extra=0 l t
    shift 2
    BEST="" BESTLOAD=""
    while [ $n -lt "$REPEAT" ]; do
        l=$(load1)
        t=$(timed "$log" "$@")
        if busy "$threads" "$l" && [ $extra -lt "$REPEAT" ]; then
            extra=$((extra + 1))
            sleep 5
        else
            n=$((n + 1))
        fi
        if [ -z "$BEST" ] || awk -v a="$t" -v b="$BEST" 'BEGIN{exit !(a < b)}'; then
            BEST=$t BESTLOAD=$l
        fi
    done
}
choose4() { awk -v n="$1" 'BEGIN{printf "%.0f", n*(n-1)*(n-2)*(n-3)/24}'; }
calc() { awk "BEGIN{printf \"$1\", $2}"; }

# Data sets.
makedata() { [ -f "$2.phy" ] || "$BUILD/simalign" "$1" "$3" "$4" "$5" "$2"; }
makedata dna d17 17 2000 1017
makedata dna d60 60 1000 1060
makedata aa a20 20 500 1020
makedata dna u50 50 1000 2050
makedata dna u100 100 1000 2100
makedata dna u200 200 1000 2200
makedata dna d257 257 1000 1257
makedata dna d48 48 1000 1048

# Menu answers: likelihood mapping (b), exact quartets (v), the number of
# quartets (n, 0 = all), JTT for amino acids (m m), fixed parameter (t 2),
# Gamma (w) of shape 0.5 (a).
lmparam() { # NAME exact(0/1) quartets aa(0/1)
    {
        echo b
        [ "$2" = 1 ] && echo v
        printf 'n\n%s\n' "$3"
        if [ "$4" = 1 ]; then printf 'm\nm\n'; else printf 't\n2\n'; fi
        printf 'w\na\n0.5\ny\n'
    } >"$1"
}

echo "vorran vs peer, $(date '+%Y-%m-%d %H:%M'), $(lscpu | sed -n 's/^Model name: *//p'), $CORES cores"
echo "ours: $OURS"
echo "peer: ${PEERBIN:-none}"
echo "work: $WORK, fastest of $REPEAT runs"

if has check; then
    echo
    echo "== Log-likelihoods, same model in both programs"
    printf 'v\nn\n1\nt\n2\nw\na\n0.5\ny\n' >qlh.param
    "$OURS" d17.phy -param=qlh.param -prefix=ck_d17 -threads="$CORES" -wqla >ck_d17.log 2>&1
    if [ -n "$PEERBIN" ]; then
        "$PEERBIN" -s d17.phy -m "$PEERDNA" --gamma-median -lmap ALL -n 0 -T "$CORES" \
            --quartetlh -pre pck_d17 -redo -quiet >pck_d17.log 2>&1
        # Quartet (a,b,c,d): ours 0-based, the peer's 1-based, topologies in the same order.
        awk -F'\t' 'FNR == NR { if ($1 ~ /^\(/) { split(substr($1, 2, length($1) - 2), q, ",")
                          o[(q[1] + 1) "," (q[2] + 1) "," (q[3] + 1) "," (q[4] + 1)] = $2 " " $3 " " $4 }
                      next }
            $1 ~ /^\(/ { k = substr($1, 2, length($1) - 2); if (!(k in o)) next; split(o[k], v, " ")
                for (i = 1; i <= 3; i++) { d = $(i + 1) - v[i]; n++; if (d <= 0.05 && d >= -0.05) near++
                    if (d < -0.1) { ob++; if (-d > mo) mo = -d }
                    if (d > 0.1) { pb++; if (d > mp) mp = d } } }
            END { printf "exact quartet lnL, d17, %d topologies: %d within 0.05 (the peer prints 6 digits);" \
                  " ours higher by > 0.1: %d (at most %.2f), the peer higher by > 0.1: %d (at most %.2f)\n",
                  n, near, ob, mo, pb, mp }' ck_d17.allquartlh pck_d17.lmap.quartetlh
        for mode in opt fix; do
            flag="" pflag=""
            [ $mode = fix ] && flag=-usebranch pflag=-blfix
            printf 't\n2\nw\na\n0.5\ny\n' >ut.param
            "$OURS" u50.phy u50.tree -param=ut.param -prefix=ck_u50$mode -threads=1 $flag >ck_u50$mode.log 2>&1
            "$PEERBIN" -s u50.phy -te u50.tree $pflag -m "$PEERDNA" --gamma-median -T 1 \
                -pre pck_u50$mode -redo -quiet >pck_u50$mode.log 2>&1
            o=$(sed -n '1s/^\[ lh=\([-0-9.]*\).*/\1/p' ck_u50$mode.tree)
            p=$(sed -n 's/^Log-likelihood of the tree: \([-0-9.]*\).*/\1/p' pck_u50$mode.iqtree)
            echo "user tree u50 ($mode branch lengths): ours $o, peer $p"
        done
        # One amino-acid quartet, the first four sequences of a20 (up to six
        # sequences the exact fit is the default, so no key v).
        awk 'NR == 1 { print 4, $2; next } NR <= 5' a20.phy >ck_a20q.phy
        printf 'n\n1\nm\nm\nw\na\n0.5\ny\n' >qlhaa.param
        "$OURS" ck_a20q.phy -param=qlhaa.param -prefix=ck_a20q -threads=1 -wqla >ck_a20q.log 2>&1
        "$PEERBIN" -s ck_a20q.phy -m "$PEERAA" --gamma-median -lmap ALL -n 0 -T 1 \
            --quartetlh -pre pck_a20q -redo -quiet >pck_a20q.log 2>&1
        echo "exact quartet lnL, a20 sequences 1-4 (12|34, 13|24, 14|23): ours" \
            "$(awk -F'\t' '/^\(/ { print $2, $3, $4 }' ck_a20q.allquartlh), peer" \
            "$(awk -F'\t' '/^\(/ { print $2, $3, $4 }' pck_a20q.lmap.quartetlh)"
    fi
fi

if has quartets; then
    echo
    echo "== All-quartet pass (likelihood mapping), quartets/s per thread"
    printf '%-22s %8s %7s %5s %9s %11s %8s %6s %6s\n' "data, quartets" "method" "prog" "thr" "time s" "q/s/thread" "speedup" "eff" "load"
    for set in "d17 dna 0" "d60 dna $SAMPLE_DNA60" "a20 aa $SAMPLE_AA"; do
        read -r name kind sample <<<"$set"
        n=$(head -1 $name.phy | awk '{print $1}')
        aa=0 && [ "$kind" = aa ] && aa=1
        lmparam lm_${name}_base.param 0 1 $aa
        best 1 run.log "$OURS" $name.phy -param=lm_${name}_base.param -prefix=lm_${name}_base -threads=1 -randseed=1
        base=$BEST
        for exact in 0 1; do
            method=approx
            q=$(choose4 "$n") && nq=0
            if [ $exact = 1 ]; then
                method=exact
                [ "$sample" != 0 ] && q=$sample nq=$sample
            fi
            lmparam lm_${name}_$method.param $exact $nq $aa
            t1=""
            for t in $THREADS; do
                best "$t" run.log "$OURS" $name.phy -param=lm_${name}_$method.param -prefix=lm_${name}_$method -threads="$t" -randseed=1
                pass=$(calc "%.4f" "$BEST - $base")
                [ -z "$t1" ] && t1=$pass
                printf '%-22s %8s %7s %5s %9.3f %11.1f %8.2f %6.2f %6s\n' "$name $n x $(head -1 $name.phy | awk '{print $2}'), $q" $method ours "$t" "$pass" \
                    "$(calc %.2f "$q / $pass / $t")" "$(calc %.3f "$t1 / $pass")" "$(calc %.3f "$t1 / $pass / $t")" "$BESTLOAD"
            done
            if [ $exact = 1 ] && [ -n "$PEERBIN" ]; then
                lm=ALL && [ $nq != 0 ] && lm=$nq
                model=$PEERDNA && [ $aa = 1 ] && model=$PEERAA
                for t in 1 "$CORES"; do
                    pb=""
                    for r in $(seq "$REPEAT"); do
                        l=$(load1)
                        "$PEERBIN" -s $name.phy -m "$model" --gamma-median -lmap $lm -n 0 -T "$t" --seed 1 \
                            -pre p_lm_$name -redo -quiet >p_run.log 2>&1
                        pt=$(sed -n 's/^Likelihood mapping needed \([0-9.]*\) seconds.*/\1/p' p_lm_$name.log)
                        if [ -z "$pb" ] || awk -v a="$pt" -v b="$pb" 'BEGIN{exit !(a < b)}'; then pb=$pt pl=$l; fi
                    done
                    [ "$t" = 1 ] && p1=$pb
                    printf '%-22s %8s %7s %5s %9.3f %11.1f %8.2f %6.2f %6s\n' "$name $n x $(head -1 $name.phy | awk '{print $2}'), $q" $method peer "$t" "$pb" \
                        "$(calc %.2f "$q / $pb / $t")" "$(calc %.3f "$p1 / $pb")" "$(calc %.3f "$p1 / $pb / $t")" "$pl"
                done
            fi
        done
    done
fi

if has puzzling; then
    echo
    echo "== Puzzling steps (bench_puzzling, store of codes from a random tree)"
    if [ -x "$BUILD/bench_puzzling" ]; then
        echo "load before: $(load1)"
        "$BUILD/bench_puzzling" --benchmark_filter="BM_puzzling(step|wholesteps)/(50|100|257)/(1|2|4|8|$CORES)/" \
            --benchmark_min_time=2 --benchmark_repetitions="$REPEAT" --benchmark_report_aggregates_only=true \
            >puzzling.txt 2>puzzling.err || { cat puzzling.err >&2; exit 1; }
        grep -E '^BM_' puzzling.txt | grep -v -E '_(stddev|cv)' || true
        echo "load after: $(load1)"
    else
        echo "bench_puzzling not built"
    fi
fi

if has qp; then
    echo
    echo "== Quartet puzzling, whole default run (approximate quartets, the menu's number of steps),"
    echo "   against the peer's ML tree search; the same model in both, seed 1; wall, user and system s"
    QPTHREADS=${QPTHREADS:-"1 $CORES"}
    QPSETS=${QPSETS:-"d48 u100"}
    printf '%-10s %-26s %5s %9s %9s %9s %9s %6s\n' data program thr wall user sys "vs peer" load
    # Fixed parameters as for the peer: transition/transversion 2, Gamma 0.5.
    printf 't\n2\nw\na\n0.5\ny\n' >qpdefault.param
    # times LOG CMD...: "wall user system" of one run under /usr/bin/time.
    timedrun() {
        local log=$1
        shift
        /usr/bin/time -f "%e %U %S" -o "$log.time" "$@" >"$log" 2>&1 ||
            { echo "failed: $* (see $WORK/$log)" >&2; exit 1; }
        cat "$log.time"
    }
    for name in $QPSETS; do
        for t in $QPTHREADS; do
            peerwall=""
            if [ -n "$PEERBIN" ]; then
                l=$(load1)
                read -r pw pu ps < <(timedrun p_qp_$name.log "$PEERBIN" -s $name.phy -m "$PEERDNA" \
                    --gamma-median -T "$t" --seed 1 -pre p_qp_$name -redo -quiet)
                peerwall=$pw
                printf '%-10s %-26s %5s %9.2f %9.2f %9.2f %9s %6s\n' "$name" "peer ML search" "$t" "$pw" "$pu" "$ps" "1.00" "$l"
            fi
            for mode in default parallelsteps; do
                flag="" && [ $mode = parallelsteps ] && flag=-parallelsteps
                l=$(load1)
                read -r ow ou os < <(timedrun qp_${name}_$mode.log "$OURS" $name.phy -param=qpdefault.param \
                    -prefix=qp_${name}_${mode}_$t -randseed=1 -threads="$t" $flag)
                ratio="-" && [ -n "$peerwall" ] && ratio=$(calc %.2f "$ow / $peerwall")
                printf '%-10s %-26s %5s %9.2f %9.2f %9.2f %9s %6s\n' "$name" "ours ($mode)" "$t" "$ow" "$ou" "$os" "$ratio" "$l"
            done
        done
    done
fi

if has usertree; then
    echo
    echo "== User-tree evaluation, one tree (the simulated one), 1 thread, seconds of the whole run"
    printf '%-14s %-10s %10s %10s %8s %16s %16s\n' data lengths ours peer ratio "lnL ours" "lnL peer"
    printf 't\n2\nw\na\n0.5\ny\n' >ut.param
    for name in u50 u100 u200; do
        for mode in optimised fixed; do
            flag="" pflag=""
            [ $mode = fixed ] && flag=-usebranch pflag=-blfix
            best 1 run.log "$OURS" $name.phy $name.tree -param=ut.param -prefix=ut_$name -threads=1 $flag
            ours=$BEST
            o=$(sed -n '1s/^\[ lh=\([-0-9.]*\).*/\1/p' ut_$name.tree)
            peer="-" p="-" ratio="-"
            if [ -n "$PEERBIN" ]; then
                best 1 p_run.log "$PEERBIN" -s $name.phy -te $name.tree $pflag -m "$PEERDNA" --gamma-median -T 1 \
                    -pre p_ut_$name -redo -quiet
                peer=$BEST
                p=$(sed -n 's/^Log-likelihood of the tree: \([-0-9.]*\).*/\1/p' p_ut_$name.iqtree)
                ratio=$(calc %.2f "$ours / $peer")
            fi
            printf '%-14s %-10s %10.3f %10s %8s %16s %16s\n' "$name x 1000" $mode "$ours" "$peer" "$ratio" "$o" "$p"
        done
    done
fi

if has workers; then
    # The serial analyses on all workers: whole runs at 1, 2, 4 and 8 threads
    # under the model above. Our speed-up is over our run on one thread, the
    # peer's over its own.
    WTHREADS=${WTHREADS:-"1 2 4 8"}
    for k in 1 2 3 4 5 6 7; do makedata dna u200t$k 200 1000 $((2200 + 10 * k)); done
    cat u200.tree u200t?.tree >u200x8.trees
    printf 't\n2\nw\na\n0.5\ny\n' >ut.param
    printf 't\n2\nw\na\n0.5\nk\nk\nk\ny\n' >dist.param
    printf 't\n2\nw\na\n0.5\nz\ny\n' >clock.param
    # same PREFIX: whether the files of the run PREFIX (the report without
    # its times and thread line) are those of the first run of that prefix.
    declare -A SUMS
    same() {
        local sum
        sum=$(for f in "$1".*; do
            case $f in *.vorran) grep -Ev 'Number of threads|Date and time|Runtime|Time used|seconds' "$f" ;;
            *.eps) grep -v CreationDate "$f" ;;
            *) cat "$f" ;; esac
        done | md5sum | cut -c1-32)
        if [ -z "${SUMS[$1]:-}" ]; then SUMS[$1]=$sum; fi
        [ "${SUMS[$1]}" = "$sum" ] && SAME="same files" || SAME="FILES DIFFER"
    }
    # row NAME THREADS SECONDS FIRST PEER PEERFIRST LOAD: one line of the table.
    row() {
        local peer="-"
        [ "$5" != "-" ] && peer=$(printf '%.3f (%.2f)' "$5" "$(calc %.6f "$6 / $5")")
        printf '%-30s %7s %9.3f (%5.2f) %16s   load %-6s %s\n' "$1" "$2" "$3" "$(calc %.6f "$4 / $3")" \
            "$peer" "$7" "$SAME"
    }
    echo
    echo "== Whole runs on several threads: seconds (speed-up), the peer's likewise"
    printf '%-30s %7s %17s %16s\n' run threads ours peer
    for t in $WTHREADS; do
        best "$t" run.log "$OURS" u200.phy -param=dist.param -prefix=w_dist -threads="$t"
        same w_dist
        [ "$t" = 1 ] && first=$BEST
        row "u200, distances only" "$t" "$BEST" "$first" - - "$BESTLOAD"
    done
    for t in $WTHREADS; do
        best "$t" run.log "$OURS" u200.phy u200.tree -param=ut.param -prefix=w_ut -threads="$t"
        ours=$BEST load=$BESTLOAD
        same w_ut
        [ "$t" = 1 ] && first=$ours
        pt="-"
        if [ -n "$PEERBIN" ]; then
            best "$t" p_run.log "$PEERBIN" -s u200.phy -te u200.tree -m "$PEERDNA" --gamma-median \
                -T "$t" -pre p_w_ut -redo -quiet
            pt=$BEST
            [ "$t" = 1 ] && pfirst=$pt
        fi
        row "u200, one user tree" "$t" "$ours" "$first" "$pt" "${pfirst:-1}" "$load"
    done
    echo "   lnL ours $(sed -n '1s/^\[ lh=\([-0-9.]*\).*/\1/p' w_ut.tree)" \
        "peer $( [ -n "$PEERBIN" ] && sed -n 's/^Log-likelihood of the tree: \([-0-9.]*\).*/\1/p' p_w_ut.iqtree)"
    for t in $WTHREADS; do
        best "$t" run.log "$OURS" u200.phy u200x8.trees -param=ut.param -prefix=w_ut8 -threads="$t"
        same w_ut8
        [ "$t" = 1 ] && first=$BEST
        row "u200, 8 user trees" "$t" "$BEST" "$first" - - "$BESTLOAD"
    done
    for t in 1 8; do
        best "$t" run.log "$OURS" u50.phy u50.tree -param=clock.param -prefix=w_clock -threads="$t"
        same w_clock
        [ "$t" = 1 ] && first=$BEST
        row "u50, clock with root search" "$t" "$BEST" "$first" - - "$BESTLOAD"
    done
    # Likelihood mapping of one quartet after the default estimation (TS on
    # neighbour-joining trees, approximate): the estimation is the run.
    printf 'b\nn\n1\ny\n' >lmest.param
    makedata dna l300 300 1000 3300
    makedata dna l600 600 1000 3600
    makedata dna l2000 2000 1000 5000
    for name in l300 l600 l2000; do
        for t in 1 8; do
            REPEAT=1 best "$t" run.log "$OURS" $name.phy -param=lmest.param -prefix=w_$name -threads="$t" -randseed=1
            same w_$name
            [ "$t" = 1 ] && first=$BEST
            row "$name, estimation (lmap)" "$t" "$BEST" "$first" - - "$BESTLOAD"
        done
    done
fi

if has big; then
    echo
    echo "== 257 sequences x 1000 sites, quartet puzzling (approximate quartets, 1000 steps, seed 1), $CORES threads"
    # The menu's default for more than 75 sequences is 50,000 steps: key n sets 1000.
    printf 't\n2\nw\na\n0.5\nn\n1000\ny\n' >qp257.param
    l=$(load1)
    /usr/bin/time -v "$OURS" d257.phy -param=qp257.param -prefix=qp257 -randseed=1 -threads="$CORES" \
        >qp257.log 2>qp257.time
    echo "load before: $l, after: $(load1)"
    sed -n 's/^\s*\(Elapsed (wall clock) time.*\|Maximum resident set size.*\|User time.*\|System time.*\)/\1/p' qp257.time
    grep -E '^The (parameter estimation|ML step|puzzling step|computation)' qp257.log || true
fi
