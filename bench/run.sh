#!/usr/bin/env bash
# End-to-end benchmark of tarvimox against the pandas peer and the I/O floor.
#
#   bench/run.sh [--build DIR] [--quick] [--sizes 1h,1d,30d,365d] [--channels 4,6]
#                [--runs N] [--work DIR] [--keep] [--no-peer]
#
# Installs what it needs from the machine's Debian packages when missing
# (python3-numpy and python3-pandas for /usr/bin/python3, hyperfine, time,
# strace), says so, then runs bench/run.py, which prints the table.
# The build directory (default /work/main/build) must hold tarvimox and ddf.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

missing=()
/usr/bin/python3 -c 'import numpy' 2>/dev/null || missing+=(python3-numpy)
/usr/bin/python3 -c 'import pandas' 2>/dev/null || missing+=(python3-pandas)
command -v hyperfine >/dev/null || missing+=(hyperfine)
[ -x /usr/bin/time ] || missing+=(time)
command -v strace >/dev/null || missing+=(strace)

if [ ${#missing[@]} -gt 0 ]; then
    echo "run.sh: installing missing packages: ${missing[*]}" >&2
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    "${sudo[@]}" apt-get update -qq >&2
    if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2; then
        echo "run.sh: could not install ${missing[*]}" >&2
    fi
fi

/usr/bin/python3 -c 'import numpy, pandas' 2>/dev/null || {
    echo "run.sh: /usr/bin/python3 has no numpy/pandas; the peer cannot run" >&2
    exit 1
}
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is missing" >&2; exit 1; }
command -v hyperfine >/dev/null || echo "run.sh: no hyperfine; timing by own repetition" >&2

exec /usr/bin/python3 "$here/run.py" "$@"
