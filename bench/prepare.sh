#!/usr/bin/env bash
# Make fresh yearly DDF data sets for the benchmarks with `ddf create`.
#
#   prepare.sh [-b BUILD_DIR] [-c CODE] DEST BASE CHANNELS YEAR [YEAR...]
#
# Creates DEST/BASE_YEAR (header DEST/BASE_YEAR.ddf and one data file per
# channel, every sample undefined, one-second sampling) for each YEAR,
# replacing any data set of that name. The `ddf` program is taken from
# $DDF when set, else from the build directory (default /work/main/build).
set -euo pipefail

usage() {
    sed -n '4,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

build=/work/main/build
code=f4
while getopts "b:c:h" opt; do
    case $opt in
        b) build=$OPTARG ;;
        c) code=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 4 ] || usage
dest=$1 base=$2 channels=$3
shift 3

find_ddf() {
    if [ -n "${DDF:-}" ]; then
        echo "$DDF"
        return
    fi
    local p
    for p in "$build/src/ddftool/ddf" "$build/ddf" "$build/bin/ddf"; do
        if [ -x "$p" ] && [ -f "$p" ]; then
            echo "$p"
            return
        fi
    done
    find "$build" -type f -name ddf -perm -u+x 2>/dev/null | head -n 1 || true
}

ddf=$(find_ddf)
if [ -z "$ddf" ] || [ ! -x "$ddf" ]; then
    echo "prepare.sh: no 'ddf' program under $build (build it, or set DDF=/path/to/ddf)" >&2
    exit 1
fi

mkdir -p "$dest"
for year in "$@"; do
    "$ddf" create "$dest/${base}_$year" --year "$year" --channels "$channels" \
        --code "$code" --sampling 1s --force >/dev/null
done
