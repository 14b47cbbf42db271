# Builds the project again with AddressSanitizer, UndefinedBehaviorSanitizer and leak checking in
# a directory of its own, and runs its offscreen tests there: those labelled "offscreen".
# Run by CTest:
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DCXX=... -DGENERATOR=... -DQT6_DIR=... \
#         -P run_sanitized.cmake
# Nothing is suppressed: the toolkit's libraries leave no leak behind at exit in these tests.
foreach(variable SOURCE_DIR BINARY_DIR CXX GENERATOR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

set(sanitizers "-fsanitize=address,undefined -fno-sanitize-recover=all")
# Debug: the toolkit's inline checks, such as a slot called on an object already taken apart,
# are on as well.
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
        -DCMAKE_BUILD_TYPE=Debug
        -DCMAKE_CXX_COMPILER=${CXX}
        "-DCMAKE_CXX_FLAGS=-O1 -fno-omit-frame-pointer ${sanitizers}"
        "-DCMAKE_EXE_LINKER_FLAGS=${sanitizers}"
        -DQt6_DIR=${QT6_DIR}
        -DVELMORAND_NESTED_BUILD=ON
    OUTPUT_QUIET
    RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "configuring the sanitized build failed")
endif()

include(ProcessorCount)
ProcessorCount(jobs)
if(jobs EQUAL 0)
    set(jobs 2)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j ${jobs}
    OUTPUT_VARIABLE log
    ERROR_VARIABLE log
    RESULT_VARIABLE result)
if(result)
    message("${log}")
    message(FATAL_ERROR "building with the sanitizers failed")
endif()

set(ENV{ASAN_OPTIONS} "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
# The long runs are shortened: the sanitizers look for faults that show in any run, not late ones.
set(ENV{RELIABILITY_SEQUENCES} 300)
set(ENV{SOAK_PROBLEMS} 2000)
# --no-tests=error: a label lost on the way must not pass as nothing failed
execute_process(
    COMMAND ${CMAKE_CTEST_COMMAND} --output-on-failure --no-tests=error -L offscreen
    WORKING_DIRECTORY ${BINARY_DIR}
    RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "an offscreen test failed under the sanitizers")
endif()
message("sanitizers: the offscreen tests passed under ASan, UBSan and LSan")
