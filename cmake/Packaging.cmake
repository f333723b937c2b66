# The packages CPack makes of what cmake/Install.cmake installs: a Debian package on Linux
# (cpack -G DEB), a ZIP for the Windows cross builds (cpack -G ZIP).
set(ZORBINEL_PACKAGE_MAINTAINER "Zorbinel developers <developers@zorbinel.org>" CACHE STRING
    "The Maintainer field of the Debian package, and the contact in its copyright and changelog")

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
  "operating system alone. It measures its own read-only stand-in engine, or"
  "the engine whose shared library the environment variable ZORBINEL_ENGINE"
  "names; zorbinel-mkfile makes data files for the stand-in, zorbinel-swarm runs"
  "the same tests from many MPI clients at once, and zorbinel-plot draws charts"
  "of the results.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zorbinel_<version>_<architecture>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORBINEL_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  include(cmake/DebianPackage.cmake)
endif()
include(CPack)
