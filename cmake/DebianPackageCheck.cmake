# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE). The Debian package
# stops when this build lacks a part of it, naming the Debian packages to install, and takes
# its files' time stamps from the changelog, so that the same build makes the same bytes.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

if(CPACK_ZORBINEL_PACKAGE_MISSING)
  list(JOIN CPACK_ZORBINEL_PACKAGE_MISSING ";\n  " missing)
  message(FATAL_ERROR "The Debian package would lack a part of zorbinel:\n  ${missing};\n"
                      "then configure this build again and run cpack once more.")
endif()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND dpkg-parsechangelog -l ${CPACK_ZORBINEL_CHANGELOG} -S Timestamp
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-parsechangelog could not read ${CPACK_ZORBINEL_CHANGELOG}: on "
                        "Debian install the package dpkg-dev.")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
