#!/usr/bin/env bash
# Builds everything and runs every test, installing any missing Debian package first. Needs no
# display: the tests start their own virtual X servers.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
started=$SECONDS
ensure_packages scripts/packages/{build,bench,test}.txt
installed=$SECONDS

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
echo "$(. /etc/os-release && echo "$PRETTY_NAME"): packages $((installed - started)) s," \
    "build $((SECONDS - installed)) s"
cd build
# verbose, so that the figures the reliability tests and benchmarks print show in the log
exec ctest --verbose --no-label-summary
