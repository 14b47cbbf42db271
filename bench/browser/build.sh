#!/usr/bin/env bash
# Builds the drill's site as scripts/web.sh does, then in the same build the benchmark's other two
# pages (build-web/bench-sites/): the same Qt, flags and font, and none of the tests.
#
#   bash bench/browser/build.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/web.sh
EMSDK=$(bash scripts/web-qt.sh)/emsdk
export EMSDK
cmake -S . -B build-web -DBUILD_TESTING=ON >/dev/null
cmake --build build-web --target site bench_browser_sites
