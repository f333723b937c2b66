# What `cmake --install` puts where, for every program of the build: the one file of install
# rules. cmake/Packaging.cmake makes the Debian package and the Windows ZIP of it.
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
  return()
endif()

install(TARGETS zorbinel zorbinel-mkfile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
zorbinel_install_manual_page(zorbinel)
zorbinel_install_manual_page(zorbinel-mkfile)

# The stand-in engine's shared library, for ZORBINEL_ENGINE to name by its path: in a folder of
# the programs' own, off the system's search path, so it needs no ldconfig (CPack's Debian
# package calls ldconfig for a library in lib/ or a folder right under it, hence the
# architecture's folder where the toolchain has one: lib/x86_64-linux-gnu/zorbinel). It is
# loaded, never linked against: no libzorbinel-standin.so link beside it.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ZORBINEL_ENGINE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/zorbinel)
else()
  set(ZORBINEL_ENGINE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zorbinel)
endif()
install(TARGETS zorbinel-standin LIBRARY DESTINATION ${ZORBINEL_ENGINE_LIBDIR} NAMELINK_SKIP)
# How an engine's library must look, and how to wrap or check one.
install(FILES ${PROJECT_SOURCE_DIR}/docs/ENGINES.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorbinel)

install(FILES ${PROJECT_SOURCE_DIR}/standin/mkfile/zorbinel-mkfile.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zorbinel-mkfile)

# zorbinel-swarm is built only where MPI and nlohmann-json are found.
if(TARGET zorbinel-swarm)
  install(TARGETS zorbinel-swarm)
  zorbinel_install_manual_page(zorbinel-swarm)
endif()

# zorbinel-plot: a Python program, installed as it is, its package in share/zorbinel beside
# its own bin folder, where the command finds it. The package's __init__.py gets the version
# written in.
set(plot_source ${PROJECT_SOURCE_DIR}/plot)
configure_file(${plot_source}/zorbinel_plot/__init__.py
               ${PROJECT_BINARY_DIR}/plot/zorbinel_plot/__init__.py @ONLY)
install(PROGRAMS ${plot_source}/zorbinel-plot DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${plot_source}/zorbinel_plot DESTINATION ${CMAKE_INSTALL_DATADIR}/zorbinel
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE PATTERN "__init__.py" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/plot/zorbinel_plot/__init__.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zorbinel/zorbinel_plot)
zorbinel_install_manual_page(zorbinel-plot)
