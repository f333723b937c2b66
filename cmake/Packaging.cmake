# What `cmake --install` puts where, and the packages CPack makes of it: a Debian package on
# Linux (cpack -G DEB), a ZIP for the Windows cross builds (cpack -G ZIP).
set(ZORBINEL_PACKAGE_MAINTAINER "Zorbinel maintainers <maintainers@zorbinel.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")

if(WIN32)
  # One flat folder: the programs with the stand-in engine library beside them, where
  # zorbinel.exe looks for it first.
  install(TARGETS zorbinel zorbinel-mkfile RUNTIME DESTINATION .)
  if(TARGET wbtrv32)
    # The DLL alone: its import library is of no use to anyone running the programs.
    install(TARGETS wbtrv32 RUNTIME DESTINATION . ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ZORBINEL_PACKAGE_WIDTH "64-bit (x86_64)")
  else()
    set(ZORBINEL_PACKAGE_WIDTH "32-bit (i686)")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/docs/windows-package.txt
                 ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
else()
  install(TARGETS zorbinel zorbinel-mkfile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/zorbinel.1
                ${PROJECT_SOURCE_DIR}/docs/man/zorbinel-mkfile.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/standin/mkfile/zorbinel-mkfile.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME zorbinel-mkfile)
endif()

set(CPACK_PACKAGE_NAME zorbinel)
set(CPACK_PACKAGE_VENDOR "Zorbinel")
set(CPACK_PACKAGE_CONTACT "${ZORBINEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "console benchmark of an ISAM database engine or a file server")
# The long description of the Debian package, one line of the control file per line here.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Zorbinel repeats one kind of operation on one data file in fixed-size batches"
  "for a number of seconds and reports the iterations per second: opening and"
  "closing the file through the database engine, reading its first or last"
  "record or its first record by key, or opening and reading it through the"
  "operating system alone. On Linux it measures its own read-only stand-in"
  "engine; zorbinel-mkfile makes data files for it, and zorbinel-plot draws"
  "charts of the results.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zorbinel_<version>_<architecture>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORBINEL_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries the programs link
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-matplotlib")  # and zorbinel-plot's
endif()
include(CPack)
