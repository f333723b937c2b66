# Manual pages are installed compressed, as Debian has them. gzip -n leaves out the name and
# time stamp, so the same page gives the same bytes on every machine.
#   zorbinel_install_manual_page(NAME): docs/man/NAME.1 into the manual's section 1.
find_program(ZORBINEL_GZIP gzip)
if(NOT WIN32 AND NOT ZORBINEL_GZIP)
  message(FATAL_ERROR "gzip was not found: the manual pages are installed compressed. On Debian "
                      "install the package gzip.")
endif()

function(zorbinel_install_manual_page name)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${name}.1)
  set(compressed ${PROJECT_BINARY_DIR}/man/${name}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${ZORBINEL_GZIP} ${source} ${compressed}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(manual_page_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
