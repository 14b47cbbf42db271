#!/usr/bin/env bash
# Makes the drill's Windows installer (MSI, with wixl) and its portable zip from a Windows build
# of the tree, into OUTPUT: velmorand-VERSION-windows-x64.msi and .zip. VERSION is the project's
# unless given (the tests make a newer one to upgrade to).
#
#   bash packaging/windows/make-packages.sh BUILD OUTPUT [VERSION]
set -euo pipefail
if (($# < 2 || $# > 3)) || [[ -n ${3:-} && ! $3 =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "usage: make-packages.sh BUILD OUTPUT [MAJOR.MINOR.PATCH]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
mkdir -p "$2"
output=$(realpath "$2")
version=${3:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")}
name=velmorand-$version-windows-x64

# the program's folder, as the build installs it, under the name a pupil sees when unpacked
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=$work/Velmorand
cmake --install "$build" --prefix "$folder" >/dev/null
# without the symbols that the build and Debian's runtime keep for debugging: a third the size
find "$folder" \( -name '*.dll' -o -name '*.exe' \) \
    -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# The zip: unpacked anywhere, the folder runs as it is. Files in a fixed order and with the
# build's time stamps, so that the same build zips the same.
rm -f "$output/$name.zip"
(cd "$work" && find Velmorand -print | LC_ALL=C sort | zip -q -X -@ "$output/$name.zip")

# The installer: every file of the folder as a component of its own (wixl-heat), under INSTALLDIR.
(cd "$work" && find Velmorand -type f | LC_ALL=C sort \
    | wixl-heat --prefix Velmorand/ --directory-ref INSTALLDIR --component-group ProgramFolder \
        --var var.SourceDir --win64) >"$work/folder.wxs"
rm -f "$output/$name.msi"
wixl --arch x64 --define Win64=yes --define Version="$version" --define SourceDir="$folder" \
    --define Icon="$here/../../window/pictures/icon.ico" \
    --output "$output/$name.msi" "$here/velmorand.wxs" "$work/folder.wxs"
# The Japanese names: wixl writes only ASCII into the tables, so the database is given the
# Japanese code page and the names are set again in it.
japanese()
{
    msibuild "$output/$name.msi" -q "UPDATE \`$1\` SET \`$2\` = '$3' WHERE \`$4\` = '$5'"
}
printf '\n\n932\t_ForceCodepage\n' >"$work/_ForceCodepage.idt"
msibuild "$output/$name.msi" -i "$work/_ForceCodepage.idt"
japanese Property Value 'ヴェルモランド' Property ProductName
japanese Shortcut Name 'VELMORAN|ヴェルモランド' Shortcut StartMenuEntry
japanese Shortcut Description '正負の数のわり算ドリル' Shortcut StartMenuEntry
japanese LaunchCondition Description '新しい版のヴェルモランドが入っています。' \
    Condition 'NOT WIX_DOWNGRADE_DETECTED'
echo "$output/$name.msi"
echo "$output/$name.zip"
