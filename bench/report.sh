#!/usr/bin/env bash
# ddf report, as a timer runs it: 10 stations of 6 channels at 1 s over a 7-day window (each
# filled by the converter), and one station over a year's window (its data files filled
# whole). Median of repeated runs, warm page cache, process start included.
#
#   report.sh [-b BUILD_DIR] [-r RUNS]
#
# Needs about 1 GB under $TMPDIR (default /tmp); removes it at the end. Uses hyperfine when
# installed, else times the runs itself; numpy (python3-numpy) fills the year.
set -euo pipefail

runs=10
usage_lines=2,10
here=$(cd "$(dirname "$0")" && pwd)
. "$here/timing.sh"
bench_options ddf-report-bench "$@"

# The fleet: data sets of 9 days from 23.12.2025, the last 7 filled by one logger file each.
python3 "$here/gen_csv.py" -o "$work/part.csv" --start 2025-12-24 --duration 7d --channels 6 --seed 1
fleet=()
for i in $(seq -w 1 10); do
    mkdir -p "$work/S$i"
    "$ddf" create "$work/S$i/ST${i}_2025" --start 2025-12-23T00:00:00 --length 777600 --channels 6 \
        --names Battery,Temp,Bridge,Offset,Solar,Wind >/dev/null
    "$tarvimox" "$work/part.csv" "$work/S$i/ST$i" "$work/S$i/long.csv" "$work/S$i/dt.log" 6 >/dev/null 2>&1
    rm -f "$work/S$i/long.csv"
    fleet+=("$work/S$i/ST$i")
done
rm -f "$work/part.csv"
fargs=(report "${fleet[@]}" -o "$work/pages" --now 2025-12-31T00:05:00 --min Battery=11.8)
"$ddf" "${fargs[@]}" | head -1 || true
fleet_ms=$(median "$ddf" "${fargs[@]}")

# The year: 6 channels of 31536000 samples each, written straight into the data files ("f4",
# little-endian floats: a daily cycle and noise).
mkdir -p "$work/Y"
"$ddf" create "$work/Y/YR_2025" --year 2025 --channels 6 >/dev/null
/usr/bin/python3 - "$work/Y/YR_2025" <<'PY'
import sys
import numpy as np
n = 365 * 86400
t = np.arange(n, dtype=np.float64)
rng = np.random.default_rng(1)
for k in range(1, 7):
    v = (12 + k * 0.1 * np.sin(t * (2 * np.pi / 86400)) + rng.normal(0, 0.01, n)).astype("<f4")
    v.tofile(f"{sys.argv[1]}.{k}")
PY
yargs=(report "$work/Y/YR" -o "$work/pages" --days 365 --now 2025-12-31T23:59:59)
"$ddf" "${yargs[@]}" | head -1 || true
year_ms=$(median "$ddf" "${yargs[@]}")

echo "ddf report: 10 stations x 7 d x 6 channels at 1 s, warm cache: median $fleet_ms ms (target 1000 ms)"
echo "ddf report: 1 station, 365 d window x 6 channels at 1 s, warm cache: median $year_ms ms (target 2000 ms)"
