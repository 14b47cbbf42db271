#!/bin/bash
# The long run, outside CI: the random-input test of the real program on every desktop kind, and
# the offscreen random action sequences, with as many steps as asked, then a table of what ran.
#
#   bash scripts/long-run.sh [--program PATH] [--desktops "KIND..."] [--out DIR] STEPS
#
# STEPS       steps on each desktop, and about as many in the offscreen sequences (about 30 steps
#             a sequence on average)
# --program   the program to drive (default build/velmorand), e.g. the sanitizer build
#             build/asan/velmorand; the offscreen test is taken from the same build tree when it
#             has one (tests/reliability/tst_randomsequences), otherwise from build/
# --desktops  the desktop kinds to run on (default: every kind the session fixture knows)
# --out       where each run's log and artefacts go (default build/long-run-DATE)
#
# Each run prints its seed first; a failing one prints the shortest list of actions that still
# fails, which tests/window/random_input.py --replay reads back (see its log). Needs a build with
# testing on (bash scripts/test.sh makes one). Ends with status 1 if any run failed.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$source_dir/build/velmorand
desktops=
out=
steps=
while (($#)); do
    case $1 in
    --program) program=$(realpath "$2"); shift 2 ;;
    --desktops) desktops=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) [[ -z $steps && $1 =~ ^[0-9]+$ ]] || { echo "unexpected argument: $1" >&2; exit 2; }
       steps=$1; shift ;;
    esac
done
if [[ -z $steps ]]; then
    echo "usage: $0 [--program PATH] [--desktops \"KIND...\"] [--out DIR] STEPS" >&2
    exit 2
fi
[[ -x $program ]] || { echo "no program at $program: build it first" >&2; exit 2; }

python=/usr/bin/python3
export PYTHONPATH=$source_dir/tests/session PYTHONDONTWRITEBYTECODE=1
[[ -n $desktops ]] || desktops=$("$python" -c 'import session; print(" ".join(session.KINDS))')
out=$(realpath -m "${out:-$source_dir/build/long-run-$(date -u +%Y%m%dT%H%M%S)}")
mkdir -p "$out"
echo "long run: $steps steps each, program $program, logs in $out"

rows=()
failed=0
# A line of the table from a run's log: its figures line and its seed.
row()
{
    local name=$1 log=$2 status=$3 ran seconds seed
    seed=$(grep -m1 -oE '^seed [0-9]+' "$log" | cut -d' ' -f2 || true)
    ran=$(grep -m1 -oE '^figures: [0-9]+ steps' "$log" | grep -oE '[0-9]+' || true)
    seconds=$(grep -m1 -oE 'right answers, [0-9.]+ s' "$log" | grep -oE '[0-9.]+' || true)
    rows+=("$(printf '%-14s %10s %10s %9s  %s' "$name" "${ran:--}" "${seconds:--}" \
        "$((status != 0))" "${seed:--}")")
}

for desktop in $desktops; do
    echo "== $desktop"
    log=$out/$desktop.log
    set +e
    "$python" "$source_dir/tests/window/random_input.py" --program "$program" \
        --artefacts "$out/artefacts" --desktop "$desktop" --steps "$steps" </dev/null 2>&1 \
        | tee "$log" | grep -E '^(seed|figures|FAIL|PASS)'
    status=${PIPESTATUS[0]}
    set -e
    ((status == 0)) || failed=1
    row "$desktop" "$log" "$status"
done

# The offscreen sequences: the test from the program's own build tree where it has one.
tests=$(dirname "$program")/tests/reliability/tst_randomsequences
[[ -x $tests ]] || tests=$source_dir/build/tests/reliability/tst_randomsequences
echo "== offscreen sequences ($tests)"
log=$out/offscreen.log
seed=$((RANDOM * 32768 + RANDOM + 1))
sequences=$(((steps + 29) / 30))
runtime=$(mktemp -d)
started=$SECONDS
set +e
{
    echo "seed $seed"
    # QtTest's own limit on a test function is 300 s: raised with the number of sequences
    env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" RELIABILITY_SEQUENCES=$sequences \
        RELIABILITY_SEED=$seed QTEST_FUNCTION_TIMEOUT=$((600000 + sequences * 100)) \
        "$tests" randomSequences
} </dev/null 2>&1 | tee "$log" | grep -E '^(seed|random sequences|FAIL|PASS)'
status=${PIPESTATUS[0]}
set -e
rm -rf "$runtime"
((status == 0)) || failed=1
ran=$(grep -m1 -oE 'sequences, [0-9]+ steps' "$log" | grep -oE '[0-9]+' || true)
rows+=("$(printf '%-14s %10s %10s %9s  %s' offscreen "${ran:--}" "$((SECONDS - started))" \
    "$((status != 0))" "$seed")")

echo
printf '%-14s %10s %10s %9s  %s\n' desktop steps seconds failures seed
printf '%s\n' "${rows[@]}"
exit "$failed"
