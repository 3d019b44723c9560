# Installation as any command-line tool: the program, its manual page
# (compressed, as Debian policy asks) and the README and sample log as
# documentation; and a Debian package of all of it.
include(GNUInstallDirs)

install(TARGETS tvxs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md examples/torvex.log DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT WIN32)
  set(TVXS_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/tvxs.1.gz)
  add_custom_command(
    OUTPUT ${TVXS_MANPAGE}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/doc/tvxs.1 > ${TVXS_MANPAGE}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/tvxs.1
    COMMENT "Compressing the manual page")
  add_custom_target(manpage ALL DEPENDS ${TVXS_MANPAGE})
  install(FILES ${TVXS_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tvxs)
set(CPACK_PACKAGE_VENDOR "tvxs developers")
set(CPACK_PACKAGE_CONTACT "tvxs developers <tvxs@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "daily statistics of a dial-up mailer's session log")
set(CPACK_PACKAGE_DESCRIPTION
    "tvxs reads the session log torvex.log of a dial-up network mailer and writes four daily reports in code page 437: sessions, links with totals, activity graphs and transferred files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
