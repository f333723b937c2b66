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
  endif()
endfunction()
