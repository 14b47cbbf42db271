#!/usr/bin/env bash
# Builds the drill's site as scripts/web.sh does, then in the same build the benchmark's other two
# pages (build-web/bench-sites/): the same Qt, flags and font, and none of the tests.
#
#   bash bench/browser/build.sh [--profiling]
#
# --profiling builds the three pages in build-prof/ instead, their wasm keeping its functions'
# names for bench/browser/profile.py; the code is otherwise the same.
set -euo pipefail
cd "$(dirname "$0")/../.."
case ${1:-} in
    --profiling)
        qt=$(bash scripts/web-qt.sh)
        export EMSDK=$qt/emsdk
        cmake --fresh -S . -B build-prof -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
            -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs -DBUILD_TESTING=ON >/dev/null
        cmake --build build-prof --target site bench_browser_sites
        exit 0
        ;;
    "") ;;
    *) echo "usage: bash bench/browser/build.sh [--profiling]" >&2; exit 2 ;;
esac
bash scripts/web.sh
EMSDK=$(bash scripts/web-qt.sh)/emsdk
export EMSDK
cmake -S . -B build-web -DBUILD_TESTING=ON >/dev/null
cmake --build build-web --target site bench_browser_sites
