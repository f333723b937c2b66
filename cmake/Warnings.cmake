option(ZORBINEL_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)

# Every target of the project builds with the same warnings; call this on each.
function(zorbinel_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(ZORBINEL_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic)
    if(ZORBINEL_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    # With the sanitizers' instrumentation, g++ 12 warns of values "maybe used uninitialized"
    # inside the standard library's own headers (<regex>, <functional>): its flow analysis
    # misreads the instrumented code. The ordinary builds keep the warning.
    if(ZORBINEL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
endfunction()
