#!/usr/bin/env bash
# Builds everything, makes the example year's data set in a scratch folder (out-demo/),
# runs the converter on the example logger file, shows what the data set holds and draws
# the solar panel voltage as an SVG plot, then plots the day from Python as a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Building (cmake -S . -B build && cmake --build build) ..."
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
echo

out=out-demo
ddf=build/src/ddftool/ddf
tarvimox=build/src/driver/tarvimox
rm -rf "$out"
mkdir -p "$out"
# Shows each command as it would be typed, then runs it.
run() {
  local shown="\$" a
  for a in "$@"; do
    case "$a" in *" "*) shown+=" '$a'" ;; *) shown+=" $a" ;; esac
  done
  echo "$shown"
  "$@"
  echo
}

run "$ddf" create "$out/LB480_2025" --year 2025 --channels 4 --sampling 10s \
  --names Battery,Panel,Temp,Wind --site "North slope hut" --latitude 50.25 --longitude 19.5 \
  --height "350 m" --comment "LB-480 example logger"
run "$tarvimox" examples/lb480_example.csv "$out/LB480" "$out/long.csv" "$out/dt.log" 4
run "$ddf" info "$out/LB480_2025"
run "$ddf" dump "$out/LB480_2025" --from 2025-03-05T09:39:30 --to 2025-03-05T09:40:20
run "$ddf" plot "$out/LB480_2025" --channel 2 --from 2025-03-05T08:00:00 --to 2025-03-05T12:00:00 \
  -o "$out/panel.svg"
# The same day in Python: the package ddf reads it into pandas, matplotlib draws every channel.
if [ -e build/python/ddf/__init__.py ]; then
  run env PYTHONPATH=build/python /usr/bin/python3 examples/plot_day.py "$out/LB480_2025" 2025-03-05 "$out/day.png"
else
  echo "The Python package was not built (needs pybind11-dev and python3-dev); no $out/day.png"
fi
