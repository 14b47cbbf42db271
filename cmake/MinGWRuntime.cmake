# MINGW_RUNTIME_DLLS: the libraries of the compiler's runtime that every program built with
# mingw-w64 and the toolkit loads, and that ship beside it.
set(MINGW_RUNTIME_DLLS)
foreach(library libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${library} is")
    endif()
    get_filename_component(path "${path}" REALPATH)
    list(APPEND MINGW_RUNTIME_DLLS "${path}")
endforeach()
