#!/usr/bin/env bash
# Builds the drill for 64-bit Windows and writes what a teacher installs into
# build-windows/packages/: the installer velmorand-VERSION-windows-x64.msi and the portable
# velmorand-VERSION-windows-x64.zip.
#
#   bash scripts/windows.sh [--test]
#
# --test also runs the Windows build's tests under Wine. Everything comes from Debian's packages:
# Qt for Windows is built once from Debian's own Qt source (scripts/windows-qt.sh). On Debian 13
# it runs here; on Debian 12, as root, in the Debian 13 root that the tests use
# (scripts/test-debian13.sh), from where the packages are copied out.
set -euo pipefail
cd "$(dirname "$0")/.."
test=0
case ${1:-} in
    --test) test=1 ;;
    "") ;;
    *) echo "usage: bash scripts/windows.sh [--test]" >&2; exit 2 ;;
esac

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [[ $codename != trixie ]]; then
    if [[ $codename != bookworm || $(id -u) -ne 0 ]]; then
        echo "windows: needs Debian 13, or Debian 12 as root (to work in a Debian 13 root)" >&2
        exit 1
    fi
    # a copy of its own in the root, so that a test run there at the same time keeps its own
    VELMORAND_DEBIAN13_COPY=/src-windows bash scripts/test-debian13.sh bash scripts/windows.sh "$@"
    rm -rf build-windows/packages
    mkdir -p build-windows
    cp -r build-debian13/root/src-windows/build-windows/packages build-windows/
    ls -l build-windows/packages
    exit 0
fi

source scripts/packages.sh
packages=(scripts/packages/windows.txt)
((test)) && packages+=(scripts/packages/windows-test.txt)
ensure_packages "${packages[@]}"
started=$SECONDS
qt=$(bash scripts/windows-qt.sh)
echo "Qt for Windows: $qt"
qt_ready=$SECONDS

# the start-up probe of the Linux build beside, where the test run has made one
probe=$PWD/build/bench/bench_startup
[[ -x $probe ]] || probe=""
# Qt's own toolchain file, which adds Qt to what the cross build may find, on top of ours; the
# same settings every time, whatever an earlier configure left
cmake --fresh -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/windows-x86_64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_TESTING=$((test ? 1 : 0)) -DVELMORAND_BENCH_STARTUP="$probe" >/dev/null
cmake --build build-windows --parallel "$(nproc)"
bash packaging/windows/make-packages.sh build-windows build-windows/packages
echo "Windows: Qt $((qt_ready - started)) s, the drill and its packages $((SECONDS - qt_ready)) s"

((test)) || exit 0
tested=$SECONDS
status=0
(cd build-windows && ctest --verbose --no-label-summary --parallel "${TEST_JOBS:-4}") \
    | tee build-windows/ctest.log || status=1
echo "Windows: tests took $((SECONDS - tested)) s"
exit "$status"
