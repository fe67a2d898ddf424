#!/usr/bin/env bash
# ddf check on a year-long data set of 6 channels at 1 s whose last 7 days the converter has
# filled, as a station's would be in December: the median of repeated runs, of the default
# 7-day window and of a 365-day one (every slot of the year read and decoded).
#
#   check.sh [-b BUILD_DIR] [-r RUNS]
#
# Needs about 800 MB under $TMPDIR (default /tmp) for the data set; removes it at the end.
# Uses hyperfine when installed, else times the runs itself.
set -euo pipefail

runs=30
usage_lines=2,9
here=$(cd "$(dirname "$0")" && pwd)
. "$here/timing.sh"
bench_options ddf-check-bench "$@"

"$ddf" create "$work/ST_2025" --year 2025 --channels 6 >/dev/null
python3 "$here/gen_csv.py" -o "$work/part.csv" --start 2025-12-24 --duration 7d --channels 6 --seed 1
"$tarvimox" "$work/part.csv" "$work/ST" "$work/long.csv" "$work/dt.log" 6 >/dev/null 2>&1
rm -f "$work/part.csv" "$work/long.csv"
args=("$work/ST" --now 2025-12-31T00:10:00)
"$ddf" check "${args[@]}" | head -1 || true

median=$(median "$ddf" check "${args[@]}")
echo "ddf check: year x 6 channels at 1 s, 7 d window, warm cache: median $median ms (target 50 ms)"
median=$(median "$ddf" check "${args[@]}" --days 365)
echo "ddf check --days 365: the same data set, every slot of the year read: median $median ms (target 150 ms)"
