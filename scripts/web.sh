#!/usr/bin/env bash
# Builds the drill for the browser and writes what a teacher puts on a web server: the site folder
# build-web/site/ (each file also compressed beside itself, .br and .gz) and its zip,
# build-web/packages/velmorand-VERSION-web.zip.
#
#   bash scripts/web.sh [--test | --serve]
#
# --test also runs the browser build's tests in Chromium and WebKit; --serve then serves the site
# at http://localhost:8080/ to try it. Everything comes from Debian's packages: Qt for WebAssembly
# is built once from Debian's own Qt source (scripts/web-qt.sh). On Debian 13 it runs here; on
# Debian 12, as root, in the Debian 13 root that the tests use (scripts/test-debian13.sh), from
# where the site and the zip are copied out.
set -euo pipefail
cd "$(dirname "$0")/.."
test=0
serve=0
case ${1:-} in
    --test) test=1 ;;
    --serve) serve=1 ;;
    "") ;;
    *) echo "usage: bash scripts/web.sh [--test | --serve]" >&2; exit 2 ;;
esac

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [[ $codename != trixie ]]; then
    if [[ $codename != bookworm || $(id -u) -ne 0 ]]; then
        echo "web: needs Debian 13, or Debian 12 as root (to work in a Debian 13 root)" >&2
        exit 1
    fi
    if ((serve)); then
        set --
    fi
    # a copy of its own in the root, so that a test run there at the same time keeps its own
    VELMORAND_DEBIAN13_COPY=/src-web bash scripts/test-debian13.sh bash scripts/web.sh "$@"
    rm -rf build-web/site build-web/packages
    mkdir -p build-web
    cp -r build-debian13/root/src-web/build-web/site build-debian13/root/src-web/build-web/packages \
        build-web/
    ls -l build-web/packages
    if ((serve)); then
        exec python3 window/page/serve.py build-web/site
    fi
    exit 0
fi

source scripts/packages.sh
packages=(scripts/packages/web.txt)
# the desktop tests' own packages too: a screen reader reads the page on a private desktop
((test)) && packages+=(scripts/packages/test.txt scripts/packages/web-test.txt)
ensure_packages "${packages[@]}"
started=$SECONDS
qt=$(bash scripts/web-qt.sh)
echo "Qt for WebAssembly: $qt"
qt_ready=$SECONDS

version=$(sed -n 's/^project(Velmorand VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Qt's toolchain file, which finds emscripten through the emsdk layout beside Qt; the same
# settings every time, whatever an earlier configure left
export EMSDK=$qt/emsdk
cmake --fresh -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_TESTING=$((test ? 1 : 0)) >/dev/null
cmake --build build-web --parallel "$(nproc)"
rm -rf build-web/packages
mkdir -p build-web/packages
zip_path=$PWD/build-web/packages/velmorand-$version-web.zip
rm -rf build-web/zip && mkdir -p build-web/zip && cp -r build-web/site build-web/zip/velmorand
(cd build-web/zip && TZ=UTC zip -q -r -X "$zip_path" velmorand)
rm -rf build-web/zip
echo "Web: Qt $((qt_ready - started)) s, the drill and its site $((SECONDS - qt_ready)) s"
ls -l build-web/site build-web/packages

if ((serve)); then
    exec python3 window/page/serve.py build-web/site
fi
((test)) || exit 0
tested=$SECONDS
status=0
(cd build-web && ctest --verbose --no-label-summary --parallel "${TEST_JOBS:-4}") \
    | tee build-web/ctest.log || status=1
echo "Web: tests took $((SECONDS - tested)) s"
exit "$status"
