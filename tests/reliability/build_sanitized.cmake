# Builds the program and its offscreen tests again with the sanitizers (VELMORAND_SANITIZE) in a
# directory of its own, for the runs that need them. Run by CTest:
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DCXX=... -DGENERATOR=... -DQT6_DIR=... \
#         -DJOBS=... -P build_sanitized.cmake
foreach(variable SOURCE_DIR BINARY_DIR CXX GENERATOR JOBS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

# Debug: the toolkit's inline checks, such as a slot called on an object already taken apart,
# are on as well; -O1 keeps the sanitized runs from being much slower than they need to be, and
# line tables alone (-g1) are all a report's file and line need. Each target's sources are
# compiled as one (a unity build), so that each header is read once a target: these runs look at
# what the program does, not at how its files compile.
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
        -DCMAKE_BUILD_TYPE=Debug
        -DCMAKE_CXX_COMPILER=${CXX}
        -DCMAKE_CXX_FLAGS=-O1
        -DCMAKE_CXX_FLAGS_DEBUG=-g1
        -DVELMORAND_SANITIZE=ON
        -DCMAKE_UNITY_BUILD=ON
        -DQt6_DIR=${QT6_DIR}
        -DVELMORAND_NESTED_BUILD=ON
    OUTPUT_QUIET
    RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "configuring the sanitized build failed")
endif()

# Only what the sanitized runs start: benchmarks and the rest stay unbuilt. Behind the tests
# that run beside it, whose windows wait on deadlines, where a compiler does not.
execute_process(
    COMMAND nice -n 10 ${CMAKE_COMMAND} --build ${BINARY_DIR} -j ${JOBS}
        --target velmorand offscreen_tests
    OUTPUT_VARIABLE log
    ERROR_VARIABLE log
    RESULT_VARIABLE result)
if(result)
    message("${log}")
    message(FATAL_ERROR "building with the sanitizers failed")
endif()
message("sanitizers: the program and the offscreen tests built in ${BINARY_DIR}")
