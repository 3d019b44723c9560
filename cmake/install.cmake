# Installation as any command-line tool: the program, its manual page, the
# README and sample log as documentation, and the licence and changelog in
# the form Debian asks for (a machine-readable copyright file, a changelog
# compressed with gzip -9n, as the manual page is); and a Debian package of
# all of it. The manual page carries the project's version.
include(GNUInstallDirs)

set(TVXS_CONTACT "tvxs developers <tvxs@example.org>")

install(TARGETS tvxs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md examples/torvex.log DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Compresses `source` into the build tree as `name`, by the target
# `target`, and installs it in `destination`.
function(tvxs_install_gzipped target source name destination)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND gzip -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

if(NOT WIN32)
  configure_file(doc/tvxs.1.in ${CMAKE_CURRENT_BINARY_DIR}/tvxs.1 @ONLY)
  tvxs_install_gzipped(manpage ${CMAKE_CURRENT_BINARY_DIR}/tvxs.1 tvxs.1.gz ${CMAKE_INSTALL_MANDIR}/man1)
  tvxs_install_gzipped(changelog ${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog changelog.gz ${CMAKE_INSTALL_DOCDIR})

  # The licence text below the copyright line, in Debian's layout: each line
  # indented by one space, an empty line as " .".
  file(READ LICENSE TVXS_LICENSE_TEXT)
  string(FIND "${TVXS_LICENSE_TEXT}" "Permission is hereby granted" TVXS_PERMISSION_START)
  string(SUBSTRING "${TVXS_LICENSE_TEXT}" ${TVXS_PERMISSION_START} -1 TVXS_LICENSE_TEXT)
  string(STRIP "${TVXS_LICENSE_TEXT}" TVXS_LICENSE_TEXT)
  string(REPLACE "\n\n" "\n.\n" TVXS_LICENSE_TEXT "${TVXS_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " TVXS_LICENSE_TEXT "${TVXS_LICENSE_TEXT}")
  configure_file(cmake/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tvxs)
set(CPACK_PACKAGE_VENDOR "tvxs developers")
set(CPACK_PACKAGE_CONTACT "${TVXS_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "daily statistics of a dial-up mailer's session log")
set(CPACK_PACKAGE_DESCRIPTION
    "tvxs reads the session log torvex.log of a dial-up network mailer and\n"
    "writes four daily reports in code page 437: sessions, links with totals,\n"
    "activity graphs and transferred files.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
