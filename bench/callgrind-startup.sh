#!/usr/bin/env bash
# Counts the instructions a whole run of each program executes (start, first frame, close), under
# callgrind, with the window on a virtual X server as in the start-up figures: bench_startup starts
# each program once under valgrind, in the same kind of session, waits for its window to be drawn
# and closes it. The counts repeat to within about 0.1 %, where wall times on a shared machine do
# not.
#
#   bash bench/callgrind-startup.sh [--keep DIR] [--session] [BUILD_DIR] [NAME=PROGRAM...]
#
# Default programs: the drill, the same-controls Qt program and the one-label Qt baseline of
# BUILD_DIR (default: build-bench in the source tree). --keep DIR keeps the callgrind files, for
# callgrind_annotate; --session runs them under a window manager with the accessibility bus on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=""
session=()
while [[ $# -gt 0 ]]; do
    case $1 in
    --keep) keep=$(realpath -m "$2"); shift 2 ;;
    --session) session=(--session); shift ;;
    *) break ;;
    esac
done
build=$(realpath -m "${1:-$root/build-bench}")
[[ $# -gt 0 ]] && shift
programs=("$@")
if [[ ${#programs[@]} -eq 0 ]]; then
    programs=(drill="$build/velmorand" controls="$build/bench/bench_controls_qt"
        baseline="$build/bench/bench_baseline_qt")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${keep:-$work}
mkdir -p "$out"
wrapped=()
for entry in "${programs[@]}"; do
    name=${entry%%=*}
    program=$(realpath "${entry#*=}")
    [[ -x $program ]] || { echo "callgrind-startup.sh: $program is not a program" >&2; exit 2; }
    # the probe starts a program without arguments: a small script hands it to valgrind
    printf '#!/bin/sh\nexec valgrind --tool=callgrind --callgrind-out-file=%q %q\n' \
        "$out/$name.callgrind" "$program" > "$work/$name"
    chmod +x "$work/$name"
    wrapped+=("$name=$work/$name")
done

PYTHONPATH=$root/tests/session PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 "$root/bench/run-in-session.py" "${session[@]}" \
    "$build/bench/bench_startup" --runs 1 --warmup 0 --timeout 180 "${wrapped[@]}" >&2
for entry in "${programs[@]}"; do
    name=${entry%%=*}
    total=$(sed -n 's/^summary: //p' "$out/$name.callgrind")
    [[ -n $total ]] || { echo "callgrind-startup.sh: no count for $name" >&2; exit 1; }
    printf '%-10s %13s instructions\n' "$name" "$(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<< "$total")"
done
