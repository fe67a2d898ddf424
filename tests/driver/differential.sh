#!/usr/bin/env bash
# The converter against a reference build of the commit before the speed work on random
# inputs (differential.py): every byte on disk and every message must be the same.
#
#   differential.sh SOURCE_DIR REFERENCE_DIR NEW_TARVIMOX DDF [differential.py options]
#
# The reference tarvimox is built once from `git archive` of REFERENCE in SOURCE_DIR's history
# into REFERENCE_DIR (a Release build of that one target: seconds) and kept there for later
# runs. Exit status 77 (skipped) when the history or the tools to build it are not there.
# A change that means to alter the converter's output or messages moves REFERENCE to the
# commit that made it.
set -euo pipefail
REFERENCE=4d02178bcfa1b19e6a59e946b3f904b86d6ae437
src=$1 refdir=$2 new=$3 ddf=$4
shift 4
bin=$refdir/$REFERENCE/build/src/driver/tarvimox
if [ ! -x "$bin" ]; then
  if ! git -C "$src" cat-file -e "$REFERENCE^{commit}" 2>/dev/null; then
    echo "skipped: commit $REFERENCE is not in the history of $src (a clone without it)"
    exit 77
  fi
  work=$refdir/$REFERENCE
  rm -rf "$work"
  mkdir -p "$work/src"
  git -C "$src" archive "$REFERENCE" | tar -x -C "$work/src"
  cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DTARVIMOX_TESTS=OFF \
    -DTARVIMOX_PYTHON=OFF -DTARVIMOX_BENCH=OFF >"$work/build.log" 2>&1 &&
    cmake --build "$work/build" --target tarvimox -j "$(nproc)" >>"$work/build.log" 2>&1 || {
      cat "$work/build.log"
      echo "the reference build failed"
      exit 1
    }
fi
exec /usr/bin/python3 "$(dirname "$0")/differential.py" "$new" "$bin" "$ddf" "$@"
