#!/usr/bin/env bash
# Builds everything and runs every test, installing any missing Debian package first. Needs no
# display: the tests start their own virtual X servers.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages scripts/packages/*.txt

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
cd build
exec ctest --output-on-failure --no-label-summary
