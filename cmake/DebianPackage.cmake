# The Debian package beyond the programs: its copyright and changelog, the maintainer scripts
# that byte-compile zorbinel-plot's modules and remove what they compiled, its Depends, and
# the check that stops a package build lacking a program or library the package is meant to
# hold. The same command then makes the same package on any machine with the packages named.
# Included by Packaging.cmake, before CPack.

# The holder of the copyright and the licence (none granted yet) are in
# packaging/debian/copyright; the changelog's latest date gives every file's time stamp.
set(debian_dir ${PROJECT_SOURCE_DIR}/packaging/debian)
set(doc_dir ${PROJECT_BINARY_DIR}/debian-doc)
configure_file(${debian_dir}/copyright ${doc_dir}/copyright @ONLY)
configure_file(${debian_dir}/changelog ${doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${ZORBINEL_GZIP} ${doc_dir}/changelog
          ${doc_dir}/changelog.gz
  DEPENDS ${doc_dir}/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${doc_dir}/changelog.gz)
# A native package (no upstream apart from Debian's): its changelog is changelog.gz.
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorbinel)

# Every program's run-time needs: the libraries the programs link (computed by
# dpkg-shlibdeps), mpirun and Open MPI's daemon, which zorbinel-swarm needs even when it runs
# alone, and zorbinel-plot's Python with matplotlib.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "openmpi-bin, python3, python3-matplotlib")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian_dir}/postinst ${debian_dir}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What this build lacks of the package, as the Debian packages to install. The package always
# checksums pages with ISA-L, as the published figures were measured: a package without it
# would make data files and run types 2 to 4 more slowly than its documentation says.
set(missing "")
if(ZORBINEL_SWARM_MISSING)
  list(APPEND missing "zorbinel-swarm was left out: install ${ZORBINEL_SWARM_MISSING}")
endif()
if(NOT (ZORBINEL_USE_ISAL AND ISAL_INCLUDE_DIR AND ISAL_LIBRARY))
  list(APPEND missing "the page checksums do not use ISA-L: install libisal-dev and configure "
                      "with -DZORBINEL_USE_ISAL=ON")
endif()
set(CPACK_ZORBINEL_PACKAGE_MISSING "${missing}")
set(CPACK_ZORBINEL_CHANGELOG ${doc_dir}/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/DebianPackageCheck.cmake)
