# What drives the real program from Python, in tests and benchmarks: Debian's own interpreter,
# which has python3-pyatspi and python3-xlib, with the session fixture on its import path, writing
# no bytecode into the sources.
set(TEST_PYTHON /usr/bin/python3)
set(TEST_PYTHON_ENVIRONMENT PYTHONDONTWRITEBYTECODE=1
    PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/session)

# add_python_test(<name> SCRIPT <path> [ARGS <argument>...] TIMEOUT <seconds>
#                 [LABELS <label>...] [RESOURCE_LOCK <lock>...] [FIXTURES_REQUIRED <fixture>...]
#                 [ENVIRONMENT <variable=value>...] [SKIP_RETURN_CODE <code>])
# A test that runs SCRIPT with that interpreter and its environment; ENVIRONMENT adds to it. Every
# runner waits on windows, sessions or packages, so none goes without a timeout of its own.
function(add_python_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "SCRIPT;TIMEOUT;SKIP_RETURN_CODE"
        "ARGS;LABELS;RESOURCE_LOCK;FIXTURES_REQUIRED;ENVIRONMENT")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "add_python_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_SCRIPT OR NOT arg_TIMEOUT)
        message(FATAL_ERROR "add_python_test(${name}) needs SCRIPT and TIMEOUT")
    endif()
    add_test(NAME ${name} COMMAND ${TEST_PYTHON} ${arg_SCRIPT} ${arg_ARGS})
    set_property(TEST ${name} PROPERTY TIMEOUT ${arg_TIMEOUT})
    set_property(TEST ${name} PROPERTY ENVIRONMENT ${TEST_PYTHON_ENVIRONMENT} ${arg_ENVIRONMENT})
    foreach(property LABELS RESOURCE_LOCK FIXTURES_REQUIRED SKIP_RETURN_CODE)
        if(DEFINED arg_${property})
            set_property(TEST ${name} PROPERTY ${property} ${arg_${property}})
        endif()
    endforeach()
endfunction()
