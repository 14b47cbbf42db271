#!/usr/bin/env bash
# Builds the drill in Release, installing any missing Debian package first, and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages scripts/packages/build.txt

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target velmorand -j"$(nproc)"

if [[ -z "${WAYLAND_DISPLAY:-}" ]] && ! { [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; }; then
    echo "velmorand: no display to open the window on (is DISPLAY set to a running X server?)" >&2
    exit 1
fi
exec build/velmorand
