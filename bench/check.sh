#!/usr/bin/env bash
# ddf check on a year-long data set of 6 channels at 1 s whose last 7 days the converter has
# filled, as a station's would be in December: the median of repeated runs.
#
#   check.sh [-b BUILD_DIR] [-r RUNS]
#
# Needs about 800 MB under $TMPDIR (default /tmp) for the data set; removes it at the end.
# Uses hyperfine when installed, else times the runs itself.
set -euo pipefail

build=/work/main/build
runs=30
while getopts "b:r:h" opt; do
    case $opt in
        b) build=$OPTARG ;;
        r) runs=$OPTARG ;;
        *) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
ddf=${DDF:-$build/src/ddftool/ddf}
tarvimox=${TARVIMOX:-$build/src/driver/tarvimox}
work=$(mktemp -d "${TMPDIR:-/tmp}/ddf-check-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$ddf" create "$work/ST_2025" --year 2025 --channels 6 >/dev/null
python3 "$here/gen_csv.py" -o "$work/part.csv" --start 2025-12-24 --duration 7d --channels 6 --seed 1
"$tarvimox" "$work/part.csv" "$work/ST" "$work/long.csv" "$work/dt.log" 6 >/dev/null 2>&1
rm -f "$work/part.csv" "$work/long.csv"
args=("$work/ST" --now 2025-12-31T00:10:00)
"$ddf" check "${args[@]}" | head -1 || true

if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/h.json" \
        "$ddf check ${args[*]}" -i >/dev/null
    median=$(python3 -c "import json,sys; print(round(json.load(open(sys.argv[1]))['results'][0]['median']*1000, 1))" "$work/h.json")
else
    median=$(python3 - "$ddf" check "${args[@]}" "$runs" <<'PY'
import subprocess, sys, time
cmd, runs = sys.argv[1:-1], int(sys.argv[-1])
t = []
for _ in range(runs):
    s = time.perf_counter(); subprocess.run(cmd, stdout=subprocess.DEVNULL); t.append(time.perf_counter() - s)
t.sort(); print(round(t[len(t) // 2] * 1000, 1))
PY
)
fi
echo "ddf check: year x 6 channels at 1 s, 7 d window, warm cache: median $median ms (target 50 ms)"
