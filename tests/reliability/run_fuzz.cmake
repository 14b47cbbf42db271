# Builds the number-reading fuzzer with clang in a directory of its own and runs it for a bounded
# time from the committed corpus. Run by CTest:
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DQT6_DIR=... -DSECONDS=... -P run_fuzz.cmake
# clang is looked for here, when the test runs, so that configuring the tree does not need it.
foreach(variable SOURCE_DIR BINARY_DIR SECONDS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()
find_program(CLANGXX NAMES clang++)
if(NOT CLANGXX)
    message(FATAL_ERROR "clang++ was not found: install the packages in scripts/packages/test.txt")
endif()

execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/fuzz -B ${BINARY_DIR}
        -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQt6_DIR=${QT6_DIR}
    OUTPUT_QUIET
    RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "configuring the fuzzer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "building the fuzzer failed")
endif()

# New inputs go to a corpus in the build tree; the committed one is only read.
file(MAKE_DIRECTORY ${BINARY_DIR}/corpus ${BINARY_DIR}/artefacts)
execute_process(
    COMMAND ${BINARY_DIR}/fuzz_readnumber -max_total_time=${SECONDS} -timeout=10
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=${BINARY_DIR}/artefacts/
        ${BINARY_DIR}/corpus ${SOURCE_DIR}/fuzz/corpus
    ERROR_VARIABLE log
    OUTPUT_VARIABLE log
    RESULT_VARIABLE result)
if(result)
    message("${log}")
    message(FATAL_ERROR "the fuzzer found a fault; the input is in ${BINARY_DIR}/artefacts")
endif()
if(NOT log MATCHES "Done ([0-9]+) runs in ([0-9]+) second")
    message("${log}")
    message(FATAL_ERROR "the fuzzer gave no count of its runs")
endif()
set(runs ${CMAKE_MATCH_1})
set(seconds ${CMAKE_MATCH_2})
string(REGEX MATCH "new_units_added: *([0-9]+)" added "${log}")
message("fuzz executions: ${runs} in ${seconds} s, ${CMAKE_MATCH_1} new inputs kept in ${BINARY_DIR}/corpus")
