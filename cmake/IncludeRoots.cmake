# Headers are included by their path from the source root ("engine/engine_calls.h"), so putting
# the root on a target's include path would open every folder to it. Instead each folder gets
# an include root of its own in the build tree, holding a link to that folder alone: a target
# that exposes "engine" lets its users include "engine/..." and nothing else, and a wrong
# include fails to build.
function(zorbinel_include_root folder out)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} RESULT linked SYMBOLIC)
    if(NOT linked STREQUAL "0")
      # Where no symbolic link can be made (Windows without the right to), the source root
      # serves instead: the build works, without the check that the Linux builds make.
      set(root ${PROJECT_SOURCE_DIR})
    endif()
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# zorbinel_expose(target PUBLIC|PRIVATE|INTERFACE folder...): the target's sources, and with
# PUBLIC or INTERFACE its users, may include the headers of these folders.
function(zorbinel_expose target scope)
  foreach(folder IN LISTS ARGN)
    zorbinel_include_root(${folder} root)
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
