#!/usr/bin/env bash
# Accuracy and time of the maximum-likelihood refinement of the quartet
# puzzling tree, side by side with a peer's ML search, on alignments
# simulated on known trees (build/simalign dnagamma: HKY with transition /
# transversion rate ratio 4 and Gamma rates of shape 0.5 over the sites, a
# random tree whose internal branches are short, 0.001 to 0.01, with
# probability 1/3, the others 0.02 to 0.12).
#
#   bench/refine_compare.sh [-b BUILD] [-p PEER] [-w WORKDIR] [-t THREADS] [-n SITES]
#                           [-z "SIZES"] [-s "SEEDS"]
#
#   BUILD    build directory with vorran, simalign and treedist (default build)
#   PEER     the peer's executable (default /usr/bin/iqtree2)
#   WORKDIR  where the data and outputs go (default /tmp/vorran_refine_compare)
#   THREADS  threads of both programs (default 4)
#   SITES    alignment length (default 1000)
#   SIZES    numbers of sequences (default "24 48 100")
#   SEEDS    simulation seeds per size (default "1 2 3 4")
#
# Environment: STEPS_<n> sets the puzzling steps for n sequences (default:
# the menu's default, except 1000 for 100 sequences, where the default is
# 50,000); SEEDS_<n> the seeds for n sequences instead of SEEDS.
#
# Both programs fit HKY with 4 Gamma categories, the parameters estimated
# (this program on its neighbour-joining tree, frequencies from the data;
# the peer with -m HKY+G4). Per data set the table gives the Robinson-Foulds
# distance to the true tree (with the wrong and the missing splits) of the
# quartet puzzling tree, the refined tree and the peer's tree; the wall time
# of our whole run, of its refinement alone and of the peer's whole run; and
# the log-likelihoods of the refined tree, the peer's tree and the true tree,
# all three under this program's model with the same parameters (a user-tree
# run of the peer's and the true tree that estimates on the same
# neighbour-joining tree), and the difference of the first two. The mean
# rows count the data sets where the refined tree's log-likelihood is
# higher (+) or lower (-) than the peer tree's by more than 0.01. Times are
# wall-clock on a shared machine: the 1-minute load average before each run
# is printed with it.
set -euo pipefail

BUILD=build
PEER=/usr/bin/iqtree2
WORK=/tmp/vorran_refine_compare
THREADS=4
SITES=1000
SIZES="24 48 100"
SEEDS="1 2 3 4"
while getopts "b:p:w:t:n:z:s:" opt; do
    case $opt in
    b) BUILD=$OPTARG ;;
    p) PEER=$OPTARG ;;
    w) WORK=$OPTARG ;;
    t) THREADS=$OPTARG ;;
    n) SITES=$OPTARG ;;
    z) SIZES=$OPTARG ;;
    s) SEEDS=$OPTARG ;;
    *) sed -n 2,37p "$0" >&2; exit 2 ;;
    esac
done
BUILD=$(cd "$BUILD" && pwd)
for f in "$BUILD/vorran" "$BUILD/simalign" "$BUILD/treedist" "$PEER"; do
    [ -x "$f" ] || { echo "missing $f" >&2; exit 2; }
done
mkdir -p "$WORK"
cd "$WORK"

load1() { cut -d' ' -f1 /proc/loadavg; }
now() { date +%s.%N; }
elapsed() { echo "$1 $2" | awk '{printf "%.1f", $2 - $1}'; }
rf() { "$BUILD/treedist" "$1" "$2" | awk '{printf "%d (%d+%d)", $2, $3, $4}'; }
rfnum() { "$BUILD/treedist" "$1" "$2" | awk '{print $2}'; }
# The same without the splits of branches that carry less than a tenth of a
# substitution over the alignment (not resolved by the data).
rfres() { "$BUILD/treedist" -c "$(echo "$SITES" | awk '{print 0.1 / $1}')" "$1" "$2" | awk '{print $2}'; }
lh() { sed -n 's/^\[ lh=\([-0-9.]*\) \].*/\1/p' "$1" | sed -n "${2:-1}p"; }

echo "| n | seed | steps | RF puzzling | RF refined | RF peer | RF' refined | RF' peer | ours s | refine s | peer s | load | lnL refined | lnL peer tree | lnL true tree | refined - peer |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for n in $SIZES; do
    sumq=0 sumr=0 sump=0 sumrr=0 sumrp=0 sumto=0 sumtr=0 sumtp=0 sumd=0 higher=0 lower=0 count=0
    seedvar=SEEDS_$n
    for seed in ${!seedvar:-$SEEDS}; do
        d=d${n}_$seed
        "$BUILD/simalign" dnagamma "$n" "$SITES" "$seed" "$d"
        var=STEPS_$n
        steps=${!var:-}
        [ -z "$steps" ] && [ "$n" -eq 100 ] && steps=1000
        # Gamma rates (4 categories, shape estimated); the puzzling steps.
        param="w\n"
        [ -n "$steps" ] && param="${param}n\n$steps\n"
        printf "${param}y\n" >"$d.param"
        load=$(load1)
        t0=$(now)
        "$BUILD/vorran" "$d.phy" -param="$d.param" -mlrefine -randseed=1 -threads="$THREADS" \
            >"$d.console" 2>&1 || { echo "vorran failed on $d" >&2; exit 1; }
        t1=$(now)
        "$PEER" -s "$d.phy" -m HKY+G4 -T "$THREADS" -seed 1 -pre "$d.peer" -redo -quiet \
            >"$d.peer.console" 2>&1 || { echo "peer failed on $d" >&2; exit 1; }
        t2=$(now)
        ours=$(elapsed "$t0" "$t1")
        peer=$(elapsed "$t1" "$t2")
        refine=$(sed -n 's/^The ML refinement took *\([0-9.]*\) seconds.*/\1/p' "$d.console")
        [ -z "$steps" ] && steps=$(sed -n 's/^Number of puzzling steps: //p' "$d.phy.vorran")
        # The peer's tree and the true tree under our model, the parameters
        # estimated on the same neighbour-joining tree as in the run above.
        { cat "$d.peer.treefile"; cat "$d.tree"; } >"$d.both.tre"
        printf "w\nx\ny\n" >"$d.uparam"
        "$BUILD/vorran" "$d.phy" "$d.both.tre" -param="$d.uparam" -notreetest \
            >"$d.user.console" 2>&1 || { echo "user-tree run failed on $d" >&2; exit 1; }
        lref=$(lh "$d.phy.mltree")
        lpeer=$(lh "$d.both.tre.tree" 1)
        diff=$(echo "$lref $lpeer" | awk '{printf "%.4f", $1 - $2}')
        echo "| $n | $seed | $steps | $(rf "$d.tree" "$d.phy.tree") | $(rf "$d.tree" "$d.phy.mltree") |" \
             "$(rf "$d.tree" "$d.peer.treefile") | $(rfres "$d.tree" "$d.phy.mltree") |" \
             "$(rfres "$d.tree" "$d.peer.treefile") | $ours | $refine | $peer | $load |" \
             "$lref | $lpeer | $(lh "$d.both.tre.tree" 2) | $diff |"
        sumd=$(echo "$sumd $diff" | awk '{print $1 + $2}')
        higher=$((higher + $(echo "$diff" | awk '{print ($1 > 0.01) ? 1 : 0}')))
        lower=$((lower + $(echo "$diff" | awk '{print ($1 < -0.01) ? 1 : 0}')))
        sumq=$((sumq + $(rfnum "$d.tree" "$d.phy.tree")))
        sumr=$((sumr + $(rfnum "$d.tree" "$d.phy.mltree")))
        sump=$((sump + $(rfnum "$d.tree" "$d.peer.treefile")))
        sumrr=$((sumrr + $(rfres "$d.tree" "$d.phy.mltree")))
        sumrp=$((sumrp + $(rfres "$d.tree" "$d.peer.treefile")))
        sumto=$(echo "$sumto $ours" | awk '{print $1 + $2}')
        sumtr=$(echo "$sumtr $refine" | awk '{print $1 + $2}')
        sumtp=$(echo "$sumtp $peer" | awk '{print $1 + $2}')
        count=$((count + 1))
    done
    echo "| $n | mean | | $(echo "$sumq $count" | awk '{printf "%.2f", $1 / $2}') |" \
         "$(echo "$sumr $count" | awk '{printf "%.2f", $1 / $2}') |" \
         "$(echo "$sump $count" | awk '{printf "%.2f", $1 / $2}') |" \
         "$(echo "$sumrr $count" | awk '{printf "%.2f", $1 / $2}') |" \
         "$(echo "$sumrp $count" | awk '{printf "%.2f", $1 / $2}') |" \
         "$(echo "$sumto $count" | awk '{printf "%.1f", $1 / $2}') |" \
         "$(echo "$sumtr $count" | awk '{printf "%.2f", $1 / $2}') |" \
         "$(echo "$sumtp $count" | awk '{printf "%.1f", $1 / $2}') | | | | |" \
         "$(echo "$sumd $count" | awk '{printf "%.4f", $1 / $2}') ($higher+, $lower-) |"
done
