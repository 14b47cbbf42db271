# Runs the offscreen tests, those labelled "offscreen", in the build that build_sanitized.cmake
# made with AddressSanitizer, UndefinedBehaviorSanitizer and leak checking. Run by CTest, with
# the sanitizers' options in the environment:
#   cmake -DBINARY_DIR=... -DJOBS=... -P run_sanitized.cmake
# Nothing is suppressed here: the toolkit's libraries leave no leak behind at exit offscreen.
foreach(variable BINARY_DIR JOBS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()
foreach(variable ASAN_OPTIONS UBSAN_OPTIONS)
    if(NOT DEFINED ENV{${variable}})
        message(FATAL_ERROR "${variable} is not set in the environment")
    endif()
endforeach()

# The long runs are shortened: the sanitizers look for faults that show in any run, not late ones.
set(ENV{RELIABILITY_SEQUENCES} 300)
set(ENV{SOAK_PROBLEMS} 2000)
# --no-tests=error: a label lost on the way must not pass as nothing failed
execute_process(
    COMMAND ${CMAKE_CTEST_COMMAND} --output-on-failure --no-tests=error -L offscreen -j ${JOBS}
    WORKING_DIRECTORY ${BINARY_DIR}
    RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "an offscreen test failed under the sanitizers")
endif()
message("sanitizers: the offscreen tests passed under ASan, UBSan and LSan")
