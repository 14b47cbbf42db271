#!/bin/bash
# Plants known faults in a copy of the tree, one at a time, and checks that the offscreen test
# named for each catches it. A fault that leaves that test green is a hole in the tests.
#
#   bash scripts/plant-faults.sh [WORK_DIR]
#
# WORK_DIR (default: a new temporary folder) keeps the copy and its build, so that a second run
# rebuilds only what changed. Ends with status 1 if any fault goes uncaught, or cannot be planted
# or built.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${1:-$(mktemp -d -t velmorand-faults.XXXXXX)}
tree=$work/tree
build=$work/build
mkdir -p "$tree" "$build"

# Each fault in three lines: a name, a file and the offscreen test program that must catch it
# (every test it runs, such as tst_hidpi at each scale); the text as it stands; and the text that
# replaces it (every occurrence). Only the programs named are built and run, so a fault costs a
# few seconds rather than the whole suite. Faults in one file stand together, so that taking one
# back and planting the next recompile that file once.
faults=(
    '出題 one pixel to the right' window/layout.h tst_hidpi
    'u"Command1", 3720,'
    'u"Command1", 3735,'

    'the yellow of the row and the mark a shade off' window/layout.h tst_startup
    'qRgb(255, 255, 128)'
    'qRgb(255, 255, 127)'

    'the drawing formula off by one' drill/form1.cpp tst_drill
    '* n * 2) - n)'
    '* n * 2) - n + 1)'

    'the cap on the dividend 151' drill/form1.cpp tst_drill
    'largestDividend = 150;'
    'largestDividend = 151;'

    'the box refuses 999 too' drill/form1.cpp tst_drill
    'readNumber(Text1->text()) > 999'
    'readNumber(Text1->text()) >= 999'

    'the box not emptied on getting the focus' drill/form1.cpp tst_drill
    $'void Form1::text1_gotfocus()\n{\n'
    $'void Form1::text1_gotfocus()\n{\n    return;\n'

    '判定 left shown after ○' drill/form1.cpp tst_drill
    $'        Command2->setVisible(false);\n        Command1->setFocus();'
    '        Command1->setFocus();'

    'the box emptied without being kept quiet' drill/form1.cpp tst_screenreaderhooks
    $'    const ScreenReaderHooks::Quiet quiet(screenReader, Text1);\n'
    ''

    'the minus sign U+2212 no longer read as minus' window/numbertext.cpp tst_numbertext
    $' || c == u\'−\''
    ''

    "the box's text events let through while it is emptied"
    window/screenreaderhooks.cpp tst_screenreaderhooks
    'return quiet && event->object() == quiet;'
    'return false;'

    'the focus event of a control that gave the focus back let through'
    window/screenreaderhooks.cpp tst_screenreaderhooks
    'control != QApplication::focusWidget()'
    'false'

    'the empty backdrop let through as it shows' window/screenreaderhooks.cpp tst_screenreaderhooks
    'return shown && shown->text(QAccessible::Name).isEmpty();'
    'return !shown;'

    'the maximised state kept' window/fixedwindow.cpp tst_fixedwindow
    'setWindowState(window->windowState() & ~Qt::WindowMaximized);'
    'setWindowState(window->windowState());'

    'no frame drawn for a state the compositor reports' window/fixedwindow.cpp tst_fixedwindow
    '            window->update();'
    ''

    "a size beyond the window's bounds kept on Wayland" window/fixedwindow.cpp tst_fixedwindow
    'if (sizeFromCompositor && bounded != asked)'
    'if (false && bounded != asked)'

    'a composition the box no longer shows let in' window/inputmethodguard.cpp tst_inputmethodguard
    $'        if (staleCommit(static_cast<QInputMethodEvent *>(event)))\n            return true;'
    '        staleCommit(static_cast<QInputMethodEvent *>(event));'

    "the toolkit's copy of a composition forgotten as the focus leaves"
    window/inputmethodguard.cpp tst_inputmethodguard
    'spentComposition = justCommitted;'
    'justCommitted.clear();'
)

# What git tracks or would track, as it stands in the working tree: no build folders.
rm -rf "$tree"
mkdir -p "$tree"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' file; do
    [[ -e $file ]] && printf '%s\0' "$file"
done | tar --null -T - -cf -) | tar -C "$tree" -xf -

export QT_QPA_PLATFORM=offscreen
# the long reliability runs shortened: a planted fault shows early or not at all
export RELIABILITY_SEQUENCES=${RELIABILITY_SEQUENCES:-100}
export SOAK_PROBLEMS=${SOAK_PROBLEMS:-500}
jobs=$(nproc 2>/dev/null || echo 2)

# Replaces every occurrence of argv[2] by argv[3] in argv[1]; fails when there is none.
plant() {
    /usr/bin/python3 - "$@" <<'EOF'
import sys
path, old, new = sys.argv[1:]
with open(path, encoding="utf-8") as f:
    text = f.read()
if old not in text:
    sys.exit(f"not found in {path}: {old!r}")
with open(path, "w", encoding="utf-8") as f:
    f.write(text.replace(old, new))
EOF
}

programs=()
for ((i = 0; i < ${#faults[@]}; i += 5)); do
    [[ " ${programs[*]} " == *" ${faults[i + 2]} "* ]] || programs+=("${faults[i + 2]}")
done

# behind whatever runs beside it, such as tests whose windows wait on deadlines
build_programs() {
    nice -n 10 cmake --build "$build" -j "$jobs" --target "$@" >"$work/build.log" 2>&1
}

# the tests that a program runs, by name: tst_hidpi is tst_hidpi_1, tst_hidpi_1.5, ...
run_tests() {
    (cd "$build" && ctest -L offscreen -R "^$1(_[0-9.]+)?\$" --no-tests=error --stop-on-failure \
        -j "$jobs" >"$work/test.log" 2>&1)
}

started=$SECONDS
# Release, but optimised only as far as the tests need: what a fault changes shows the same, and
# the copy builds in about half the time.
if ! cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" -DBUILD_TESTING=ON -DVELMORAND_NESTED_BUILD=ON \
    >"$work/configure.log" 2>&1; then
    tail -n 30 "$work/configure.log"
    echo "the unplanted tree does not configure"
    exit 1
fi
if ! build_programs "${programs[@]}"; then
    tail -n 30 "$work/build.log"
    echo "the unplanted tree does not build"
    exit 1
fi
for program in "${programs[@]}"; do
    if ! run_tests "$program"; then
        tail -n 30 "$work/test.log"
        echo "$program fails with no fault planted: nothing to learn from planting"
        exit 1
    fi
done
echo "copy built and ${programs[*]} passing in $((SECONDS - started)) s, in $work"

failed=0
for ((i = 0; i < ${#faults[@]}; i += 5)); do
    name=${faults[i]} file=${faults[i + 1]} program=${faults[i + 2]}
    old=${faults[i + 3]} new=${faults[i + 4]}
    began=$SECONDS
    cp -p "$tree/$file" "$work/original"
    if ! plant "$tree/$file" "$old" "$new" 2>"$work/plant.log"; then
        printf 'NOT PLANTED          %s: %s\n' "$name" "$(cat "$work/plant.log")"
        failed=1
        continue
    fi
    if ! build_programs "$program"; then
        printf 'NOT BUILT            %s (see %s)\n' "$name" "$work/build.log"
        failed=1
    elif run_tests "$program"; then
        printf 'UNCAUGHT     %4d s  %s: %s passes\n' $((SECONDS - began)) "$name" "$program"
        failed=1
    else
        caught_by=$(grep -oE '[0-9]+ - [^ ]+ \((Failed|Timeout|SEGFAULT|Subprocess aborted)\)' \
            "$work/test.log" | head -n 1 | sed -E 's/^[0-9]+ - ([^ ]+).*/\1/')
        printf 'caught       %4d s  %s, by %s\n' $((SECONDS - began)) "$name" "$caught_by"
    fi
    # back as it was, with a new time stamp so that the next build takes it up
    cp "$work/original" "$tree/$file"
    touch "$tree/$file"
done
echo "$((${#faults[@]} / 5)) faults in $((SECONDS - started)) s"
exit $failed
