# Installation as any command-line tool: the program, its manual page, the
# user's guide (made from the README's sections for users), the sample log
# and the cron and logrotate recipes as documentation, and the licence and
# changelog in the form Debian asks for (a machine-readable copyright file,
# a changelog compressed with gzip -9n, as the manual page is); and a Debian
# package of all of it. The manual page carries the project's version and
# the paths of the installation. A Windows build makes instead a ZIP of the program,
# the user's guide and the licence, as CR LF text.
include(GNUInstallDirs)

set(TVXS_CONTACT "tvxs developers <tvxs@example.org>")

# The user's guide: `out`, with CR LF line ends when `crlf` is ON.
function(tvxs_user_guide target out crlf)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DOUT=${out} -DVERSION=${PROJECT_VERSION}
            -DCRLF=${crlf} -P ${PROJECT_SOURCE_DIR}/cmake/user_guide.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/user_guide.cmake
    COMMENT "Making the user's guide")
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()

install(TARGETS tvxs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  tvxs_user_guide(user_guide ${CMAKE_CURRENT_BINARY_DIR}/guide/README.md OFF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/guide/README.md examples/torvex.log DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES examples/tvxs.cron examples/tvxs.logrotate DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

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

if(WIN32)
  include(cmake/windows_zip.cmake)
endif()

if(NOT WIN32)
  # The manual page names the installed files, so it is made at install
  # time, for the prefix of the installation.
  install(CODE "
    set(TVXS_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(TVXS_BINARY_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(TVXS_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(TVXS_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    set(TVXS_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_manpage.cmake\")")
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
