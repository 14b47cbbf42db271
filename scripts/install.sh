#!/usr/bin/env bash
# Builds the drill in Release, makes its Debian package and installs it with apt, installing any
# missing Debian package for the build first. Needs root, or a user who may sudo; the build and
# the package stay in build-install/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages scripts/packages/build.txt scripts/packages/package.txt

build=$PWD/build-install
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

# a fresh folder, so that the one package in it is the one just made
rm -rf "$build/package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
debs=("$build"/package/*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f "${debs[0]}" ]]; then
    echo "install: cpack made no single Debian package in $build/package" >&2
    exit 1
fi

sudo=()
[[ "$(id -u)" -eq 0 ]] || sudo=(sudo)
# From the file's own path, which apt reads as a package file rather than a name; reinstalled
# when the same version is there already, so that a rebuilt drill replaces the one installed.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall "${debs[0]}" \
    </dev/null
echo "Installed: open Velmorand from the desktop's menu, or run velmorand"
