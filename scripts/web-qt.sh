#!/usr/bin/env bash
# Builds Qt for WebAssembly from Debian's own Qt source (source package qt6-base, of the same
# version as the machine's Qt host tools) with Debian's emscripten, once, and prints the folder it
# is installed in. Run in Debian 13 (scripts/web.sh runs it there), as root: it adds the archive's
# source lines to apt. The build is kept in the cache folder; the same flags, patches and version
# find it there again, and anything else builds anew beside it.
#
#   bash scripts/web-qt.sh        # prints e.g. /var/cache/velmorand/qt-6.8.2+dfsg-9-web-…
#
# The folder also holds emsdk/, the layout of emscripten's own installer that Qt's CMake reads,
# pointing at Debian's emscripten: the drill's configure sets EMSDK to it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages scripts/packages/web.txt >&2

cache=${VELMORAND_CACHE:-/var/cache/velmorand}
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
emscripten=$(dpkg-query -W -f='${Version}' emscripten)
shopt -s nullglob
patches=(scripts/web-qt-patches/*.patch)
shopt -u nullglob

# Static and single-threaded, as Qt for WebAssembly is built; only what the drill and its tests
# use (Core, Gui, Widgets, Test; the wasm platform, GIF and PNG), accessibility on, optimised for
# size. OpenGL stays: the wasm platform does not build without it, though widgets draw on a 2D
# canvas. Every widget the drill does not show goes, and what only they need; so do the calendars
# other than the Gregorian and animated pictures, which the drill never reads or shows. C++
# exceptions and setjmp are the browser's own WebAssembly exceptions: emscripten's default makes
# every call that might throw in Qt Core, and every call under libpng's setjmp, a call out to
# JavaScript and back in.
flags=(
    -release -static -platform wasm-emscripten -qt-host-path /usr -optimize-size
    -no-feature-thread -nomake examples -nomake tests -nomake benchmarks
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-dbus -no-feature-printsupport
    -no-feature-concurrent -no-feature-vulkan -no-feature-tabletevent
    -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz -qt-freetype -no-libjpeg -no-feature-imageformat_jpeg
    -no-feature-imageformat_bmp -no-feature-imageformat_ppm -no-feature-imageformat_xbm
    -no-feature-sharedmemory -no-feature-systemsemaphore -no-feature-filesystemwatcher
    -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
    -no-feature-pdf -no-feature-cssparser -no-feature-style-stylesheet
    -no-feature-itemviews -no-feature-completer -no-feature-combobox -no-feature-spinbox
    -no-feature-datetimeedit -no-feature-calendarwidget -no-feature-dial -no-feature-slider
    -no-feature-lcdnumber -no-feature-splashscreen -no-feature-splitter -no-feature-stackedwidget
    -no-feature-tabbar -no-feature-tabwidget -no-feature-toolbox -no-feature-toolbar
    -no-feature-toolbutton -no-feature-mainwindow -no-feature-dockwidget -no-feature-mdiarea
    -no-feature-menubar -no-feature-statusbar -no-feature-sizegrip -no-feature-progressbar
    -no-feature-commandlinkbutton -no-feature-radiobutton -no-feature-checkbox
    -no-feature-groupbox -no-feature-buttongroup -no-feature-keysequenceedit
    -no-feature-textbrowser -no-feature-syntaxhighlighter -no-feature-graphicsview
    -no-feature-graphicseffect -no-feature-rubberband -no-feature-scroller -no-feature-undoview
    -no-feature-undocommand -no-feature-wizard -no-feature-colordialog -no-feature-fontdialog
    -no-feature-filedialog -no-feature-progressdialog -no-feature-inputdialog
    -no-feature-errormessage -no-feature-whatsthis -no-feature-statustip -no-feature-formlayout
    -no-feature-style-windowsvista -no-feature-style-windows11
    -no-feature-jalalicalendar -no-feature-hijricalendar
    -no-feature-islamiccivilcalendar -no-feature-movie
    -feature-wasm-exceptions
)
# The folder's name says what is in it: the version, and a digest of the flags, the patches and
# emscripten's version.
digest=$({ printf '%s\n' "$emscripten" "${flags[@]}"; cat "${patches[@]}" /dev/null; } | sha256sum | cut -c1-12)
prefix=$cache/qt-$version-web-$digest

# emscripten's installer keeps a .emscripten naming its root, and the compiler in that root
emsdk=$prefix/emsdk
make_emsdk()
{
    mkdir -p "$emsdk"
    ln -sfn /usr/share/emscripten "$emsdk/emscripten"
    echo "EMSCRIPTEN_ROOT = emsdk_path + '/emscripten'" >"$emsdk/.emscripten"
}

if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

work=$cache/work-web-$digest
source_dir=$(qt_source "$work" "$version")
for patch in "${patches[@]}"; do
    patch -d "$source_dir" -p1 --forward --quiet <"$patch" >&2
done

make_emsdk
echo "Building Qt $version for WebAssembly in $work" >&2
started=$SECONDS
mkdir -p "$work/build"
(cd "$work/build" \
    && EMSDK=$emsdk "$source_dir/configure" -prefix "$prefix" "${flags[@]}" \
        -- -G Ninja -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -Wno-dev \
        >configure.log 2>&1 \
    || { tail -40 configure.log >&2; exit 1; })
EMSDK=$emsdk cmake --build "$work/build" --parallel "$(nproc)" >&2
cmake --install "$work/build" >/dev/null
cp -r "$source_dir/LICENSES" "$prefix/"
printf '%s\n' "$version" "$emscripten" "${flags[@]}" >"$prefix/.complete"
rm -rf "$work"
echo "Qt for WebAssembly took $((SECONDS - started)) s" >&2
echo "$prefix"
