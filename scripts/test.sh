#!/usr/bin/env bash
# Builds everything and runs every test, installing any missing Debian package first. Needs no
# display: the tests start their own virtual X servers.
#
#   bash scripts/test.sh [--this-release]
#
# Run as root on Debian 12, it runs the same tests on Debian 13 at the same time, in a root of its
# own (scripts/test-debian13.sh, log in build-debian13/test.log, shown here once it ends), and
# fails if either release fails. --this-release: the machine's own release alone. On Debian 13
# as root, the Debian 13 side included, it then builds the drill for the browser and runs its
# tests in Chromium and WebKit (scripts/web.sh --test), and builds the drill for Windows and runs
# the Windows build's tests under Wine (scripts/windows.sh --test).
set -euo pipefail
cd "$(dirname "$0")/.."
this_release_only=0
usage="usage: bash scripts/test.sh [--this-release]"
case $# in
    0) ;;
    1) [[ $1 == --this-release ]] || { echo "$usage" >&2; exit 2; }
       this_release_only=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
esac

source scripts/packages.sh
release=$(. /etc/os-release && echo "$PRETTY_NAME")
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
other=""
if ((!this_release_only)) && [[ $(id -u) -eq 0 && $codename == bookworm ]]; then
    # first, so that the two releases' package installs do not meet on this machine's apt
    ensure_packages scripts/packages/debian13.txt
    mkdir -p build-debian13
    other=build-debian13/test.log
    echo "Debian 13 runs beside this release; its log: $other"
    setsid bash scripts/test-debian13.sh >"$other" 2>&1 </dev/null &
    other_pid=$!
    # an interrupted run takes the other release down with it
    trap 'kill -TERM -- "-$other_pid" 2>/dev/null || true' EXIT
fi

started=$SECONDS
ensure_packages scripts/packages/{build,bench}.txt
# What only the tests need arrives while the tree builds: a fresh machine spends minutes
# downloading it, with the processors free.
mkdir -p build
# On Debian 13, as root: the drill for the browser and for Windows too
elsewhere=0
[[ $codename == trixie && $(id -u) -eq 0 ]] && elsewhere=1
later=(scripts/packages/test.txt)
((elsewhere)) && later+=(scripts/packages/{windows,web,web-test}.txt)
ensure_packages "${later[@]}" >build/test-packages.log 2>&1 </dev/null &
test_packages=$!

status=0
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
built=$SECONDS
test_packages_status=0
wait "$test_packages" || test_packages_status=$?
cat build/test-packages.log
if ((test_packages_status)); then
    echo "$release: installing the tests' packages failed"
    exit 1
fi
installed=$SECONDS
echo "$release: build packages and build $((built - started)) s," \
    "then $((installed - built)) s more for the tests' packages"
if ((elsewhere)); then
    # Qt for Windows, the longest build, in the time the tests leave the processors idle: at the
    # lowest priority, so that it takes nothing the tests would use. A process group of its own,
    # for raising that priority once they are done.
    setsid --wait nice -n 19 bash scripts/windows-qt.sh >build/windows-qt.log 2>&1 </dev/null &
    windows_qt=$!
fi
# Verbose, so that the figures the reliability tests and benchmarks print show in the log; side
# by side, each line of a test's output carries the test's number.
(cd build && ctest --verbose --no-label-summary --parallel "${TEST_JOBS:-4}") \
    | tee build/ctest.log || status=1
summary=$(grep -E '^[0-9]+% tests passed' build/ctest.log || echo "no CTest summary")
echo "$release: tests took $((SECONDS - installed)) s"

# On Debian 13, as root: the drill built for the browser, its site, and its tests in Chromium and
# WebKit, while Qt for Windows goes on building beside them.
if ((elsewhere)); then
    bash scripts/web.sh --test || status=1
    browser_summary=$(grep -E '^[0-9]+% tests passed' build-web/ctest.log || echo "no CTest summary")
    echo "The browser, in Chromium and WebKit: $browser_summary"
fi

# On Debian 13, as root: the drill built for Windows, its packages, and its tests under Wine.
if ((elsewhere)); then
    # now the Windows tests wait for it: an equal share beside the other release's tests, ahead
    # of their niced builds
    renice -n 0 -g "$windows_qt" >/dev/null 2>&1 || true
    windows_qt_status=0
    wait "$windows_qt" || windows_qt_status=$?
    echo "Qt for Windows: ready $((SECONDS - installed)) s after the tests began"
    windows_summary="no CTest summary"
    if ((windows_qt_status)); then
        tail -n 40 build/windows-qt.log
        echo "Qt for Windows: the build failed (build/windows-qt.log)"
        status=1
    else
        grep -E '^(Qt for Windows took|/)' build/windows-qt.log || true
        bash scripts/windows.sh --test || status=1
        windows_summary=$(grep -E '^[0-9]+% tests passed' build-windows/ctest.log \
            || echo "no CTest summary")
    fi
    echo "Windows, under Wine: $windows_summary"
fi

if [[ -n $other ]]; then
    other_status=0
    wait "$other_pid" || other_status=$?
    trap - EXIT
    echo
    echo "===== Debian 13, from $other ====="
    cat "$other"
    other_summary=$(grep -E '^Debian GNU/Linux 13 \(trixie\): ' "$other" | tail -n 1 || true)
    windows_summary=$(grep -E '^Windows, under Wine: ' "$other" | tail -n 1 || true)
    browser_summary=$(grep -E '^The browser, in Chromium and WebKit: ' "$other" | tail -n 1 || true)
    echo
    echo "${other_summary:-Debian 13: no CTest summary} (status $other_status)"
    echo "${windows_summary:-Windows, under Wine: no CTest summary}"
    echo "${browser_summary:-The browser, in Chromium and WebKit: no CTest summary}"
    ((other_status == 0)) || status=1
fi
echo "$release: $summary"
exit "$status"
