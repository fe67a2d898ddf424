# Sourced by the benchmark scripts: their common options and the median of repeated runs.
#
#   bench_options NAME "$@" sets build (-b BUILD_DIR, default /work/main/build) and runs (-r),
#                           ddf and tarvimox ($DDF, $TARVIMOX or the build's), and work: a
#                           scratch folder NAME.XXXXXX under $TMPDIR, removed at the end
#   median CMD ARGS...      the median wall time in ms of $runs runs of CMD after 2 warm-ups,
#                           process start included; hyperfine when installed
# The caller sets runs (its default) and usage_lines (the sed range of its usage comment)
# first.

bench_options() {
    local name=$1 opt
    shift
    build=/work/main/build
    OPTIND=1
    while getopts "b:r:h" opt; do
        case $opt in
            b) build=$OPTARG ;;
            r) runs=$OPTARG ;;
            *) sed -n "${usage_lines}p" "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
        esac
    done
    ddf=${DDF:-$build/src/ddftool/ddf}
    tarvimox=${TARVIMOX:-$build/src/driver/tarvimox}
    work=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
    trap 'rm -rf "$work"' EXIT
}

median() {
    if command -v hyperfine >/dev/null; then
        hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/h.json" -i "$*" >/dev/null
        python3 -c "import json,sys; print(round(json.load(open(sys.argv[1]))['results'][0]['median']*1000, 1))" "$work/h.json"
    else
        python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
t = []
for i in range(runs + 2):
    s = time.perf_counter(); subprocess.run(cmd, stdout=subprocess.DEVNULL); e = time.perf_counter() - s
    if i >= 2: t.append(e)
t.sort(); print(round(t[len(t) // 2] * 1000, 1))
PY
    fi
}
