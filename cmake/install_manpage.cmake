# Run at install time (install(SCRIPT)): the manual page with the paths of
# this installation, whatever prefix `cmake --install --prefix` or a
# package gives, compressed with gzip -9n as Debian asks.
#
# Needs TVXS_SOURCE_DIR, TVXS_BINARY_DIR, PROJECT_VERSION, TVXS_BINDIR,
# TVXS_DOCDIR and TVXS_MANDIR (the last three relative to the prefix).
set(CMAKE_INSTALL_FULL_BINDIR "${CMAKE_INSTALL_PREFIX}/${TVXS_BINDIR}")
set(CMAKE_INSTALL_FULL_DOCDIR "${CMAKE_INSTALL_PREFIX}/${TVXS_DOCDIR}")
configure_file("${TVXS_SOURCE_DIR}/doc/tvxs.1.in" "${TVXS_BINARY_DIR}/manpage/tvxs.1" @ONLY)
execute_process(
  COMMAND gzip -9 -n -f "${TVXS_BINARY_DIR}/manpage/tvxs.1"
  RESULT_VARIABLE compressed)
if(NOT compressed EQUAL 0)
  message(FATAL_ERROR "cannot compress the manual page")
endif()
file(INSTALL "${TVXS_BINARY_DIR}/manpage/tvxs.1.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${TVXS_MANDIR}/man1")
