#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a given time and prints, per target, the
# executions and the findings (inputs that crashed, leaked, hung or broke a property).
#
#   scripts/fuzz.sh [-t SECONDS] [-j WORKERS] [-b BUILD_DIR] [TARGET...]
#
#   -t  seconds per target (default 60); all targets run at the same time
#   -j  fuzzing processes per target, sharing one corpus (default 1)
#   -b  the clang++ build folder (default build-fuzz); configured and built when needed
#
# Each target starts from the seeds in fuzz/corpus/TARGET and keeps what it learns in
# BUILD_DIR/fuzz-work/TARGET/corpus; findings land in BUILD_DIR/fuzz-work/TARGET/findings.
# A finding reruns with: BUILD_DIR/fuzz/TARGET FILE. Exit status 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
workers=1
build=build-fuzz
while getopts "t:j:b:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) workers=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j WORKERS] [-b BUILD_DIR] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi

clangxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clangxx" ]; then
  echo "fuzz: no clang++ on this machine" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVIMOX_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

work=$build/fuzz-work
pids=()
for t in "${targets[@]}"; do
  dir=$work/$t
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs"
  rm -f "$dir"/logs/*
  cp -n fuzz/corpus/"$t"/* "$dir/corpus/" 2>/dev/null || true
  for ((w = 0; w < workers; w++)); do
    "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" \
      >"$dir/logs/worker$w.log" 2>&1 &
    pids+=($!)
  done
done

failed_runs=0
for p in "${pids[@]}"; do
  wait "$p" || failed_runs=$((failed_runs + 1))
done

total_found=0
printf '%-12s %8s %8s %14s %10s %9s\n' target workers seconds executions exec/s findings
for t in "${targets[@]}"; do
  dir=$work/$t
  execs=$(awk -F': *' '/stat::number_of_executed_units/ {n += $NF} END {print n + 0}' "$dir"/logs/*.log)
  # A worker that stopped on a crash prints no final stats; its input is in findings/.
  found=$(find "$dir/findings" -type f | wc -l)
  broken=$(grep -L 'stat::number_of_executed_units' "$dir"/logs/*.log | wc -l)
  [ "$found" -eq 0 ] && [ "$broken" -gt 0 ] && found=$broken
  total_found=$((total_found + found))
  printf '%-12s %8d %8d %14d %10d %9d\n' "$t" "$workers" "$seconds" "$execs" \
    $((execs / (seconds > 0 ? seconds : 1))) "$found"
  if [ "$found" -gt 0 ]; then
    find "$dir/findings" -type f -printf '  finding: %p\n'
    grep -h -m3 -E 'property failed|ERROR: |runtime error' "$dir"/logs/*.log | sed 's/^/  /' || true
  fi
done

if [ "$total_found" -gt 0 ] || [ "$failed_runs" -gt 0 ]; then
  echo "fuzz: $total_found finding(s)"
  exit 1
fi
echo "fuzz: no findings"
