#!/usr/bin/env bash
# Runs every benchmark and prints one markdown table of the figures, with the machine's shape, the
# date and the command. Builds first (configuring if need be) in the given build folder.
#
#   bash bench/run-benchmarks.sh [BUILD_DIR]        default: build-bench in the source tree
#
# RUNS (default 30) and WARMUP (default 3) set the rounds of start-up runs. Progress goes to
# stderr, the table alone to stdout.
set -euo pipefail
command="${RUNS:+RUNS=$RUNS }${WARMUP:+WARMUP=$WARMUP }bash bench/run-benchmarks.sh${*:+ $*}"
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
runs=${RUNS:-30}
warmup=${WARMUP:-3}
cd "$root"
# the start-up probe runs in the real-window tests' session
export PYTHONPATH=$root/tests/session PYTHONDONTWRITEBYTECODE=1
source scripts/packages.sh
ensure_packages scripts/packages/build.txt scripts/packages/bench.txt >&2

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >&2
cmake --build "$build" -j"$(nproc)" --target velmorand bench_baseline_qt bench_controls_qt \
    bench_floor_xlib bench_startup bench_drill >&2

figures=$(mktemp -d)
trap 'rm -rf "$figures"' EXIT
programs=(drill="$build/velmorand" controls="$build/bench/bench_controls_qt"
    baseline="$build/bench/bench_baseline_qt" floor="$build/bench/bench_floor_xlib")
echo "Start-up: $runs runs of each after $warmup warm-up rounds, in turn" >&2
load=$(cut -d' ' -f1-3 /proc/loadavg)
/usr/bin/python3 bench/run-in-session.py "$build/bench/bench_startup" --runs "$runs" \
    --warmup "$warmup" --tsv "$figures/startup.tsv" "${programs[@]}" >&2
/usr/bin/python3 bench/report.py --medians "$figures/startup.tsv" >&2
echo "Start-up on a session: openbox, the session bus and the accessibility bus" >&2
session_load=$(cut -d' ' -f1-3 /proc/loadavg)
/usr/bin/python3 bench/run-in-session.py --session "$build/bench/bench_startup" --runs "$runs" \
    --warmup "$warmup" --tsv "$figures/session.tsv" "${programs[@]}" >&2
/usr/bin/python3 bench/report.py --medians "$figures/session.tsv" >&2
# Wayland has no Xlib floor; the compositor's protocol log times the windows
wayland_programs=("${programs[@]:0:3}")
wayland=()
for compositor in sway mutter kwin_wayland; do
    echo "Start-up on a Wayland session: $compositor" >&2
    wayland+=(--wayland "$compositor" "$figures/$compositor.tsv" "$(cut -d' ' -f1-3 /proc/loadavg)")
    /usr/bin/python3 bench/run-in-session.py --wayland "$compositor" "$build/bench/bench_startup" \
        --runs "$runs" --warmup "$warmup" --tsv "$figures/$compositor.tsv" \
        "${wayland_programs[@]}" >&2
    /usr/bin/python3 bench/report.py --medians "$figures/$compositor.tsv" >&2
done
echo "Instructions of one whole run under callgrind, bare and on a session" >&2
bash bench/callgrind-startup.sh "$build" > "$figures/instructions.txt"
bash bench/callgrind-startup.sh --session "$build" > "$figures/session-instructions.txt"
echo "In-process figures, offscreen" >&2
# a benchmark that cannot run makes bench_drill fail; the table says which, and shows the rest
"$build/bench/bench_drill" --benchmark_out="$figures/drill.json" --benchmark_out_format=json >&2 ||
    echo "bench_drill ended with status $?" >&2

/usr/bin/python3 bench/report.py --startup "$figures/startup.tsv" --drill "$figures/drill.json" \
    --session "$figures/session.tsv" --instructions "$figures/instructions.txt" \
    --session-instructions "$figures/session-instructions.txt" \
    --command "$command" --load "$load" --session-load "$session_load" "${wayland[@]}"
