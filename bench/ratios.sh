#!/usr/bin/env bash
# Every ratio of the speed goals side by side, from one interleaved run: tarvimox against
# the pandas peer, the durable floor, and (without syncs) the parse limit; then ddf check,
# next-year and create against their floor, and Python's read against an aligned raw read.
#
#   bench/ratios.sh [--build DIR] [--sizes 1d,30d] [--channels 4,6] [--rounds N]
#                   [--baseline BINARY] [--baseline-ddf BINARY] [--no-peer] [--no-ddf]
#                   [--work DIR]
#
# DIR (default /work/main/build, best a Release build) must hold tarvimox, ddf and the
# programs of bench/floor/ (built with the project unless -DTARVIMOX_BENCH=OFF). Installs
# python3-numpy and python3-pandas from the machine's packages when /usr/bin/python3 lacks
# them (the peer and the CSV generator use them), and says so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
/usr/bin/python3 -c 'import numpy' 2>/dev/null || missing+=(python3-numpy)
/usr/bin/python3 -c 'import pandas' 2>/dev/null || missing+=(python3-pandas)
if [ ${#missing[@]} -gt 0 ]; then
    echo "ratios.sh: installing missing packages: ${missing[*]}" >&2
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    "${sudo[@]}" apt-get update -qq >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2 ||
        echo "ratios.sh: could not install ${missing[*]}" >&2
fi
exec /usr/bin/python3 "$here/ratios.py" "$@"
