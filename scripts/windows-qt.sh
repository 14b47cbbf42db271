#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own Qt source (source package qt6-base, of the same
# version as the machine's Qt host tools) with Debian's mingw-w64, once, and prints the folder it
# is installed in. Run in Debian 13 (scripts/windows.sh runs it there), as root: it adds the
# archive's source lines to apt. The build is kept in the cache folder; the same flags and
# version find it there again, and anything else builds anew beside it.
#
#   bash scripts/windows-qt.sh        # prints e.g. /var/cache/velmorand/qt-6.8.2+dfsg-9-windows-…
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages scripts/packages/windows.txt >&2

cache=${VELMORAND_CACHE:-/var/cache/velmorand}
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
toolchain=$PWD/cmake/windows-x86_64.cmake

# Shared libraries, only what the drill and its tests use (Core, Gui, Widgets, Test; the Windows
# platform, the Windows styles, GIF and ICO), accessibility on. Debian's source leaves out
# wintab (not free), so tablet events go; OpenGL and Vulkan are not used. Direct2D stays, as Qt
# has it on Windows: without it Qt 6.8's DirectWrite font database does not build.
# A unity build: half the compile steps, for the same libraries.
flags=(
    -release -shared -xplatform win32-g++ -qt-host-path /usr
    -nomake examples -nomake tests -nomake benchmarks
    -unity-build
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-dbus -no-feature-printsupport
    -no-feature-concurrent -no-opengl -no-feature-vulkan -no-feature-tabletevent
    -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz -qt-freetype -no-libjpeg
)
# The folder's name says what is in it: the version and a digest of the flags and toolchain.
digest=$({ printf '%s\n' "${flags[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
prefix=$cache/qt-$version-windows-$digest
if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

work=$cache/work-$digest
source_dir=$(qt_source "$work" "$version")

echo "Building Qt $version for Windows in $work (about 600 steps)" >&2
started=$SECONDS
mkdir -p "$work/build"
(cd "$work/build" \
    && "$source_dir/configure" -prefix "$prefix" "${flags[@]}" \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -Wno-dev >configure.log 2>&1 \
    || { tail -40 configure.log >&2; exit 1; })
cmake --build "$work/build" --parallel "$(nproc)" >&2
cmake --install "$work/build" >/dev/null
# the licences of Qt and of what it bundles, which ship with the drill
cp -r "$source_dir/LICENSES" "$prefix/"
printf '%s\n' "$version" "${flags[@]}" >"$prefix/.complete"
rm -rf "$work"
echo "Qt for Windows took $((SECONDS - started)) s" >&2
echo "$prefix"
