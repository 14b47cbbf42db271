# Running the Windows build's programs under Wine. CTest starts every test program of this build
# through wine-run (the cross-compiling emulator), in a Wine prefix of the build's own that the
# fixture wine_prefix makes first.
find_program(WINE wine REQUIRED)
find_program(WINESERVER wineserver REQUIRED)

# What the programs load before they are gathered into a folder of their own: the toolkit's
# libraries and the compiler's runtime, on Wine's search path.
include(${PROJECT_SOURCE_DIR}/cmake/MinGWRuntime.cmake)
set(runtime_folders "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
foreach(library IN LISTS MINGW_RUNTIME_DLLS)
    get_filename_component(folder "${library}" DIRECTORY)
    list(APPEND runtime_folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES runtime_folders)
# as Windows paths: the host's root is Wine's drive Z:
set(WINE_LIBRARY_PATH)
foreach(folder IN LISTS runtime_folders)
    get_filename_component(folder "${folder}" REALPATH)
    string(REPLACE "/" "\\\\" folder "Z:${folder}")
    list(APPEND WINE_LIBRARY_PATH "${folder}")
endforeach()
list(JOIN WINE_LIBRARY_PATH ";" WINE_LIBRARY_PATH)

set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# add_wine_prefix(<name> [FOLDER <folder> ENVIRONMENT_VARIABLE <variable>])
# A test that makes a Wine prefix anew, the fixture <name> for the tests that use it: the build's
# own, or build/<folder>, which <variable> is then set to name for wine-run, as the tests that use
# it must have in their environment.
function(add_wine_prefix name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER;ENVIRONMENT_VARIABLE" "")
    set(environment)
    if(arg_FOLDER)
        set(environment VELMORAND_WINEPREFIX=${CMAKE_BINARY_DIR}/${arg_FOLDER})
        set(${arg_ENVIRONMENT_VARIABLE} ${environment} PARENT_SCOPE)
    endif()
    add_test(NAME ${name} COMMAND ${CMAKE_BINARY_DIR}/wine-run --make-prefix)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" FIXTURES_SETUP ${name}
        LABELS windows TIMEOUT 300)
endfunction()

add_wine_prefix(wine_prefix)
# The tests that open real windows share a prefix of their own, one at a time (RESOURCE_LOCK
# wine_window_prefix): a prefix's desktop keeps the display of its first program, which for the
# offscreen tests is none.
add_wine_prefix(wine_window_prefix FOLDER wine-prefix-window
    ENVIRONMENT_VARIABLE WINE_WINDOW_ENVIRONMENT)
# The random hands, the longest of them, have a third, so that they run beside the cases rather
# than after them.
add_wine_prefix(wine_random_prefix FOLDER wine-prefix-random
    ENVIRONMENT_VARIABLE WINE_RANDOM_ENVIRONMENT)

# The offscreen platform on Windows reads fonts from one folder, and only files named as single
# fonts; FreeType reads a collection whatever its name, so the Japanese gothic the Linux tests
# see is there under such a name.
set(fonts ${CMAKE_BINARY_DIR}/offscreen-fonts)
file(MAKE_DIRECTORY ${fonts})
foreach(face Regular Bold)
    file(CREATE_LINK /usr/share/fonts/opentype/noto/NotoSansCJK-${face}.ttc
        ${fonts}/NotoSansCJK-${face}.otf SYMBOLIC)
endforeach()
set(WINE_OFFSCREEN_ENVIRONMENT QT_QPA_FONTDIR=Z:${fonts})
