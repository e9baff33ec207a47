#!/usr/bin/env bash
# Runs a fixed battery of analyses with one vorran binary and compares the
# result files of two such batteries byte for byte. Used to show that a change
# leaves every result as it was, and by CI to compare builds for different
# instruction sets.
#
#   tests/sameresults.sh run VORRAN OUTDIR [SIMALIGN]
#   tests/sameresults.sh compare DIR1 DIR2
#
# run: every case writes its files into OUTDIR/<case>/ (fixed seeds; the
# console goes to OUTDIR/<case>.console). SIMALIGN (the bench's simulator)
# adds the cases on simulated data (30 and 60 sequences).
# compare: every file of DIR1 against the same file in DIR2, ignoring the
# lines that hold times and the thread count; the console files are not
# compared. Exit code 0 when all agree and both hold the same files.
#
# Environment: THREADS (worker threads of every run, default 2); CASES (a
# space-separated list of case names to run, default all).
set -euo pipefail

SRC=$(cd "$(dirname "$0")/.." && pwd)
EX=$SRC/examples
FX=$SRC/tests/data/fixtures/alignments
CK=$SRC/tests/data/clock

mask() {
    sed -e "s|$2/|OUTDIR/|g" -e '/^Date and time: /d' -e '/^Runtime (/d' -e '/^Number of threads: /d' \
        -e '/^Time used: /d' -e '/^%%CreationDate: /d' -e 's/[0-9.]* seconds/# seconds/g' "$1"
}

if [ "${1:-}" = compare ]; then
    [ $# -eq 3 ] || { sed -n 2,20p "$0" >&2; exit 2; }
    a=$(realpath "$2")
    b=$(realpath "$3")
    bad=0
    (cd "$a" && find . -type f ! -name '*.console' | sort) >/tmp/sameresults.$$.a
    (cd "$b" && find . -type f ! -name '*.console' | sort) >/tmp/sameresults.$$.b
    if ! diff /tmp/sameresults.$$.a /tmp/sameresults.$$.b >/dev/null; then
        echo "different sets of files:"
        diff /tmp/sameresults.$$.a /tmp/sameresults.$$.b || true
        bad=1
    fi
    n=0
    while read -r f; do
        [ -f "$b/$f" ] || continue
        n=$((n + 1))
        if ! cmp -s <(mask "$a/$f" "$a") <(mask "$b/$f" "$b"); then
            echo "differs: $f"
            diff <(mask "$a/$f" "$a") <(mask "$b/$f" "$b") | head -10 || true
            bad=1
        fi
    done </tmp/sameresults.$$.a
    rm -f /tmp/sameresults.$$.a /tmp/sameresults.$$.b
    if [ $bad -eq 0 ]; then echo "all $n files agree"; fi
    exit $bad
fi

[ "${1:-}" = run ] && [ $# -ge 3 ] || { sed -n 2,20p "$0" >&2; exit 2; }
BIN=$(realpath "$2")
OUT=$3
SIM=${4:-}
[ -z "$SIM" ] || SIM=$(realpath "$SIM")
THREADS=${THREADS:-2}
mkdir -p "$OUT"
OUT=$(realpath "$OUT")

# case NAME "MENU KEYS" ARGS...: one run in OUTDIR/NAME with the keys as
# parameter file.
case_() {
    local name=$1 keys=$2
    shift 2
    if [ -n "${CASES:-}" ] && ! [[ " $CASES " == *" $name "* ]]; then return 0; fi
    local d=$OUT/$name
    rm -rf "$d"
    mkdir -p "$d"
    printf '%s\n' $keys >"$d.param"
    if [ -n "${PRE:-}" ]; then "$PRE" "$d"; fi
    local rc=0
    (cd "$d" && "$BIN" "$@" -param="$d.param" -prefix="$d/out" -threads="$THREADS" \
        >"$d.console" 2>&1) || rc=$?
    rm -f "$d.param"
    echo "exit code $rc" >"$d/exitcode"
}

# User trees: Gamma, clock with root search and standard errors, site
# likelihoods and rates.
case_ usertree_clock "w z y" "$EX/dna7.phy" "$EX/dna7.tree" -wsl -wsr -randseed=1
# Quartet puzzling with the step files, splits and quartet likelihoods.
case_ qp_dna7 "j j w y" "$EX/dna7.phy" -randseed=1 -wqla -wsf -splitoccur -wallptrees -wqf
# Likelihood mapping of all quartets, table and both diagrams.
case_ lmap_dna7 "b y" "$EX/dna7.phy" -randseed=1 -wlmaptab
# Distances only.
case_ dist_dna7 "k k k y" "$EX/dna7.phy" -randseed=1 -wtstv -weditdist
# Missing data: three genes with a subset matrix.
# (the quartet file and the subset matrix are read under the run's prefix).
pre_genes() { cp "$EX/dna7genes.allquart" "$1/out.allquart"; cp "$EX/dna7genes.subsetmatr" "$1/out.subsetmatr"; }
PRE=pre_genes case_ genes_dna7 "y" "$EX/dna7genes.phy" -rssm -rqf -voting6 -randseed=3
# Amino acids, exact quartets, site likelihoods of the consensus tree.
case_ qp_aa_exact "y" "$FX/aa_stew6.phy" -randseed=2 -wsl -wqlta
# Amino acids JTT, estimated frequencies, Gamma estimated, user tree.
case_ aa_usertree "w y" "$FX/aa_stew6.phy" "$SRC/tests/data/fixtures/trees/aa_stew6.topo.nwk" -wsl
# Quartet puzzling with the substitution parameter estimated on quartet
# samples and the Gamma shape on the neighbour-joining tree.
case_ est_quartets_dna7 "x w y" "$EX/dna7.phy" -randseed=10
# Invariable sites plus Gamma estimated (I+G), exact parameter estimates.
case_ est_ig_brown5 "w w w e y" "$FX/nt_brown5.phy" -randseed=4
# Binary data, quartet puzzling.
case_ qp_binary "y" "$FX/bin_dna7.phy" -randseed=5 -wqla
# TN with invariable sites on a user tree, KH/SH/ELW of the fixture tree.
case_ usertree_brown5 "m w w y" "$FX/nt_brown5.phy" "$SRC/tests/data/fixtures/trees/nt_brown5.topo.nwk"
# The clock on a 12-taxon tree.
case_ clock_sim12 "z y" "$CK/sim12.phy" "$CK/sim12.tree" -randseed=6
# GTR with the rates given, and with the rates estimated (key 0) with Gamma
# on user trees.
case_ gtr_given_dna7 "m m 2 5 5 4 w y" "$EX/dna7.phy" "$EX/dna7.tree" -randseed=12
case_ gtr_estimated_brown5 "m m 0 w y" "$FX/nt_brown5.phy" "$SRC/tests/data/fixtures/trees/nt_brown5.topo.nwk"

if [ -n "$SIM" ]; then
    simdir=$OUT/sim
    mkdir -p "$simdir"
    "$SIM" dna 30 500 11 "$simdir/s30" >/dev/null
    "$SIM" dna 60 400 12 "$simdir/s60" >/dev/null
    "$SIM" aa 12 300 13 "$simdir/a12" >/dev/null
    # Quartet puzzling with Gamma, approximate quartets, 300 steps.
    case_ qp_sim30 "n 300 w y" "$simdir/s30.phy" -randseed=7 -wqf -wsf
    # A user tree of 60 sequences with Gamma and site likelihoods.
    case_ usertree_sim60 "w y" "$simdir/s60.phy" "$simdir/s60.tree" -wsl
    # Likelihood mapping of the 60 sequences, 2000 random quartets.
    case_ lmap_sim60 "b n 2000 y" "$simdir/s60.phy" -randseed=8 -wlmaptab
    # Amino acids, quartet puzzling with Gamma.
    case_ qp_aa12 "w y" "$simdir/a12.phy" -randseed=9
fi
echo "battery written to $OUT"
