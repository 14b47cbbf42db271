#!/usr/bin/env bash
# Runs every benchmark and prints one markdown table of the figures, with the machine's shape, the
# date and the command. Builds first (configuring if need be) in the given build folder.
#
#   bash bench/run-benchmarks.sh [BUILD_DIR]        default: build-bench in the source tree
#   bash bench/run-benchmarks.sh --wine [BUILD_DIR [WINDOWS_BUILD_DIR]]
#
# --wine measures instead the start-up of the Windows build (default: build-windows) under Wine on
# a bare X server, timed by the Linux probe of BUILD_DIR; on Debian 13 only, where Qt for Windows
# is built (scripts/windows-qt.sh): from Debian 12, through
# `bash scripts/test-debian13.sh bash bench/run-benchmarks.sh --wine`. The Windows build
# is configured and built as scripts/windows.sh does it, and its Wine prefix made if it has none.
#
# RUNS (default 30) and WARMUP (default 3) set the rounds of start-up runs (into the Debian 13
# root through env: `bash scripts/test-debian13.sh env RUNS=60 bash bench/run-benchmarks.sh`).
# Progress goes to stderr, the table alone to stdout.
set -euo pipefail
command="${RUNS:+RUNS=$RUNS }${WARMUP:+WARMUP=$WARMUP }bash bench/run-benchmarks.sh${*:+ $*}"
root=$(cd "$(dirname "$0")/.." && pwd)
wine=0
if [[ ${1:-} == --wine ]]; then
    wine=1
    shift
fi
build=$(realpath -m "${1:-$root/build-bench}")
runs=${RUNS:-30}
warmup=${WARMUP:-3}
cd "$root"
# the start-up probe runs in the real-window tests' session
export PYTHONPATH=$root/tests/session PYTHONDONTWRITEBYTECODE=1
source scripts/packages.sh

if ((wine)); then
    windows=$(realpath -m "${2:-$root/build-windows}")
    ensure_packages scripts/packages/build.txt scripts/packages/bench.txt \
        scripts/packages/windows.txt >&2
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >&2
    cmake --build "$build" -j"$(nproc)" --target bench_startup >&2
    # as scripts/windows.sh builds it, with the tests' wine-run and Wine prefix
    qt=$(bash scripts/windows-qt.sh)
    cmake --fresh -S . -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/windows-x86_64.cmake" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_TESTING=ON >&2
    cmake --build "$windows" -j"$(nproc)" --target velmorand bench_controls_qt \
        bench_baseline_qt >&2
    if [[ ! -f $windows/wine-prefix/system.reg ]]; then
        ctest --test-dir "$windows" -R '^wine_prefix$' --output-on-failure >&2
    fi
    figures=$(mktemp -d)
    trap 'rm -rf "$figures"' EXIT
    echo "Start-up under Wine: $runs runs of each after $warmup warm-up rounds, in turn" >&2
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    # qt_standard_project_setup() gathers a Windows build's programs in its top folder
    /usr/bin/python3 bench/run-in-session.py --wine "$windows" "$build/bench/bench_startup" \
        --runs "$runs" --warmup "$warmup" --tsv "$figures/wine.tsv" \
        drill="$windows/velmorand.exe" controls="$windows/bench_controls_qt.exe" \
        baseline="$windows/bench_baseline_qt.exe" >&2
    /usr/bin/python3 bench/report.py --medians "$figures/wine.tsv" >&2
    /usr/bin/python3 bench/report.py --wine "$figures/wine.tsv" "$load" \
        --wine-about "$(WINEDEBUG=-all wine --version), Qt from $qt" --command "$command"
    exit 0
fi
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
# the session fixture's Wayland compositors
read -ra compositors < <(/usr/bin/python3 -c 'import session; print(*session.WAYLAND_KINDS)')
for compositor in "${compositors[@]}"; do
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
