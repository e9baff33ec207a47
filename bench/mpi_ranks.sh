#!/usr/bin/env bash
# Quartets per second of the all-quartet pass, and puzzling steps per second,
# at 1, 2 and 4 ranks times 1 and 2 threads on this machine, with the bytes
# rank 0 exchanges per quartet.
#
#   bench/mpi_ranks.sh [MPI build dir] [taxa] [sites] [steps]
#
# The pass time is the time of a run that evaluates the quartets less that
# of the same run reading them from the quartet file (-rqf); the steps time
# is the time of the run reading them less that of one with 10 steps. Every
# other part of a run (input, parameter estimation) is the same in both.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-mpi}" && pwd)"
taxa="${2:-64}"
sites="${3:-300}"
steps="${4:-1000}"
vorran="$build/vorran"
if [ "$(id -u)" = 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -I"$here/../tests" "$here/mpi/simulate.cpp" -o "$work/simulate"
"$work/simulate" "$taxa" "$sites" 2024 > "$work/data.phy"
quartets=$(( taxa * (taxa - 1) * (taxa - 2) * (taxa - 3) / 24 ))
cd "$work"

seconds() { date +%s.%N; }
# run RANKS THREADS STEPS EXTRA...: the wall seconds of one run
run() {
  local np=$1 th=$2 n=$3
  shift 3
  printf 'n\n%s\ny\n' "$n" > param
  local t0 t1
  t0=$(seconds)
  mpirun --oversubscribe --bind-to none -np "$np" "$vorran" data.phy -param=param \
    -threads="$th" -randseed=1 "$@" > out 2> err
  t1=$(seconds)
  echo "$t1 - $t0" | bc -l
}

# The quartet file once, for the runs that read it.
run 1 4 10 -wqf > /dev/null
cp data.phy.allquart saved.allquart

printf 'taxa %d, sites %d, quartets %d, steps %d\n' "$taxa" "$sites" "$quartets" "$steps"
printf '%6s %8s %12s %14s %14s %12s\n' ranks threads "pass s" "quartets/s" "bytes/quartet" "steps/s"
for np in 1 2 4; do
  for th in 1 2; do
    full=$(run "$np" "$th" 10)
    bytes=$(sed -n 's/.*: \([0-9]*\) bytes exchanged.*/\1/p' out)
    [ -n "$bytes" ] || bytes=0
    cp saved.allquart data.phy.allquart
    read10=$(run "$np" "$th" 10 -rqf)
    cp saved.allquart data.phy.allquart
    readn=$(run "$np" "$th" "$steps" -rqf)
    pass=$(echo "$full - $read10" | bc -l)
    printf '%6d %8d %12.2f %14.0f %14.2f %12.1f\n' "$np" "$th" "$pass" \
      "$(echo "$quartets / $pass" | bc -l)" "$(echo "$bytes / $quartets" | bc -l)" \
      "$(echo "($steps - 10) / ($readn - $read10)" | bc -l)"
  done
done
