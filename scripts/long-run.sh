#!/bin/bash
# The long run, outside CI: the random-input test of the real program on every desktop kind, and
# the offscreen random action sequences, with as many steps as asked, then a table of what ran.
#
#   bash scripts/long-run.sh [--program PATH] [--desktops "KIND..."] [--side-by-side]
#                            [--offscreen-steps N] [--windows-build DIR] [--site DIR] [--out DIR]
#                            STEPS
#
# STEPS        steps on each desktop (0: the offscreen sequences alone)
# --program    the program to drive (default build/velmorand), e.g. the sanitizer build
#              build/asan/velmorand; the offscreen test is taken from the same build tree when it
#              has one (tests/offscreen/tst_randomsequences), otherwise from build/
# --desktops   the desktop kinds to run on (default: every kind the session fixture knows);
#              "wine" for the Windows build under Wine on openbox
#              (tests/window/wine_random_input.py), on Debian 13 as root, where
#              scripts/windows.sh --test made that build; on Debian 12, in the Debian 13 root:
#              VELMORAND_DEBIAN13_COPY=/src-windows bash scripts/test-debian13.sh \
#                  bash scripts/long-run.sh --desktops wine --offscreen-steps 0 STEPS
#              "browser" for the drill's page in headless Chromium (tests/browser/random_page.py),
#              served from the site scripts/web.sh made; on Debian 12 in the Debian 13 root too
# --side-by-side  the desktops all at once rather than in turn: slower steps, sooner done
# --offscreen-steps  about how many steps of the offscreen sequences (default STEPS; 0 for
#              none); they run in chunks of 10,000 sequences (about 300,000 steps), one worker a
#              core, chunk k seeded with the printed seed + 10,000 k
# --windows-build  the Windows build the "wine" kind drives (default build-windows)
# --site       the site the "browser" kind serves (default build-web/site)
# --out        where each run's log and artefacts go (default build/long-run-DATE)
#
# Each run prints its seed first; a failing one prints the shortest list of actions that still
# fails, which tests/window/random_input.py --replay reads back (see its log). Needs a build with
# testing on (bash scripts/test.sh makes one). Ends with status 1 if any run failed.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$source_dir/build/velmorand
desktops=
windows_build=$source_dir/build-windows
site=$source_dir/build-web/site
out=
steps=
offscreen_steps=
side_by_side=0
while (($#)); do
    case $1 in
    --program) program=$(realpath "$2"); shift 2 ;;
    --desktops) desktops=$2; shift 2 ;;
    --side-by-side) side_by_side=1; shift ;;
    --offscreen-steps)
        [[ $2 =~ ^[0-9]+$ ]] || { echo "--offscreen-steps takes a number" >&2; exit 2; }
        offscreen_steps=$2; shift 2 ;;
    --windows-build) windows_build=$(realpath "$2"); shift 2 ;;
    --site) site=$(realpath "$2"); shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) [[ -z $steps && $1 =~ ^[0-9]+$ ]] || { echo "unexpected argument: $1" >&2; exit 2; }
       steps=$1; shift ;;
    esac
done
if [[ -z $steps ]]; then
    echo "usage: $0 [--program PATH] [--desktops \"KIND...\"] [--side-by-side]" \
        "[--offscreen-steps N] [--windows-build DIR] [--site DIR] [--out DIR] STEPS" >&2
    exit 2
fi
offscreen_steps=${offscreen_steps:-$steps}

python=/usr/bin/python3
export PYTHONPATH=$source_dir/tests/session PYTHONDONTWRITEBYTECODE=1
if ((steps == 0)); then
    desktops=
elif [[ -z $desktops ]]; then
    desktops=$("$python" -c 'import session; print(" ".join(session.KINDS))')
fi
if [[ " $desktops " == *" wine "* ]]; then
    [[ -x $windows_build/wine-run ]] \
        || { echo "no Windows build at $windows_build: scripts/windows.sh --test makes one" >&2
             exit 2; }
fi
if [[ " $desktops " == *" browser "* ]]; then
    [[ -f $site/index.html ]] || { echo "no site at $site: scripts/web.sh makes one" >&2; exit 2; }
fi
native=" $desktops "
native=${native// wine / }
native=${native// browser / }
if [[ -n ${native// /} ]] || ((offscreen_steps > 0)); then
    [[ -x $program ]] || { echo "no program at $program: build it first" >&2; exit 2; }
fi
out=$(realpath -m "${out:-$source_dir/build/long-run-$(date -u +%Y%m%dT%H%M%S)}")
mkdir -p "$out"
echo "long run: $steps steps on each desktop, $offscreen_steps offscreen, program $program," \
    "logs in $out"

rows=()
failed=0
row()
{
    rows+=("$(printf '%-14s %10s %10s %9s  %s' "$@")")
}

# One desktop's run; its status in $out/DESKTOP.status.
run_desktop()
{
    local desktop=$1 log=$out/$1.log status
    set +e
    if [[ $desktop == wine ]]; then
        # in the Wine prefix the random test uses, which one run at a time may hold
        VELMORAND_WINEPREFIX=$windows_build/wine-prefix-random \
            "$python" "$source_dir/tests/window/wine_random_input.py" \
            --program "$windows_build/velmorand.exe" --wine-run "$windows_build/wine-run" \
            --probe "$windows_build/tests/wine/uia_probe.exe" --artefacts "$out/artefacts" \
            --desktop openbox --steps "$steps" </dev/null >"$log" 2>&1
    elif [[ $desktop == browser ]]; then
        local path=$PYTHONPATH:$source_dir/tests/browser:$source_dir/window/page
        PYTHONPATH=$path:$source_dir/tests/window "$python" \
            "$source_dir/tests/browser/random_page.py" --site "$site" \
            --artefacts "$out/artefacts" --steps "$steps" </dev/null >"$log" 2>&1
    else
        "$python" "$source_dir/tests/window/random_input.py" --program "$program" \
            --artefacts "$out/artefacts" --desktop "$desktop" --steps "$steps" \
            </dev/null >"$log" 2>&1
    fi
    status=$?
    set -e
    echo "$status" >"$out/$desktop.status"
    grep -E "^(seed|figures|FAIL|PASS)" "$log" | sed "s/^/$desktop: /" || true
}

for desktop in $desktops; do
    echo "== $desktop"
    if ((side_by_side)); then
        run_desktop "$desktop" &
    else
        run_desktop "$desktop"
    fi
done
wait
for desktop in $desktops; do
    log=$out/$desktop.log
    status=$(cat "$out/$desktop.status")
    ((status == 0)) || failed=1
    row "$desktop" \
        "$(grep -m1 -oE '^figures: [0-9]+ steps' "$log" | grep -oE '[0-9]+' || echo -)" \
        "$(grep -m1 -oE 'right answers, [0-9.]+ s' "$log" | grep -oE '[0-9.]+' || echo -)" \
        "$((status != 0))" "$(grep -m1 -oE '^seed [0-9]+' "$log" | cut -d' ' -f2 || echo -)"
done

# The offscreen sequences, from the program's own build tree where it has one: chunks of 10,000
# sequences shared among one worker a core, so that a long run keeps every core busy and each
# chunk's log is whole even if the run is stopped.
if ((offscreen_steps > 0)); then
    tests=$(dirname "$program")/tests/offscreen/tst_randomsequences
    [[ -x $tests ]] || tests=$source_dir/build/tests/offscreen/tst_randomsequences
    seed=$((RANDOM * 32768 + RANDOM + 1))
    sequences=$(((offscreen_steps + 29) / 30))
    chunks=$(((sequences + 9999) / 10000))
    workers=$(nproc)
    echo "== offscreen sequences ($tests): seed $seed, $sequences sequences in $chunks chunks"
    mkdir -p "$out/offscreen"
    started=$SECONDS
    offscreen_worker()
    {
        local chunk runtime size
        for ((chunk = $1; chunk < chunks; chunk += workers)); do
            size=$((chunk < chunks - 1 ? 10000 : sequences - 10000 * (chunks - 1)))
            runtime=$(mktemp -d)
            # QtTest's own limit on a test function (300 s) would end a chunk that only waited
            # for a busy machine: lifted to a day, as the test's watchdog already ends a sequence
            # that stops moving
            env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" RELIABILITY_SEQUENCES=$size \
                RELIABILITY_SEED=$((seed + 10000 * chunk)) QTEST_FUNCTION_TIMEOUT=86400000 \
                "$tests" randomSequences \
                </dev/null >"$out/offscreen/chunk-$chunk.log" 2>&1 \
                || echo "chunk $chunk failed: see $out/offscreen/chunk-$chunk.log"
            rm -rf "$runtime"
        done
    }
    for ((worker = 0; worker < workers; worker++)); do
        offscreen_worker "$worker" &
    done
    wait
    # (awk, not grep, so that chunks that printed nothing still leave a table)
    ran=$(awk 'match($0, /sequences, [0-9]+ steps/) { split(substr($0, RSTART, RLENGTH), w, " ")
        sum += w[2] } END { print sum + 0 }' "$out"/offscreen/chunk-*.log)
    # a chunk passed when QtTest says so; every other ending is a failure
    passed=$(awk '/^Totals: [0-9]+ passed, 0 failed/ { n++ } END { print n + 0 }' \
        "$out"/offscreen/chunk-*.log)
    ((passed == chunks)) || failed=1
    row offscreen "$ran" "$((SECONDS - started))" "$((chunks - passed))" \
        "$seed + 10000 k, k < $chunks"
fi

echo
printf '%-14s %10s %10s %9s  %s\n' desktop steps seconds failures seed
printf '%s\n' "${rows[@]}"
exit "$failed"
