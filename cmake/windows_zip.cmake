# The ZIP of a Windows build, beside tvxs.exe: the program stripped, the
# user's guide and the licence as CR LF text.
#
#   tvxs-VERSION-windows-x86_64.zip
#     tvxs.exe     USERGUIDE.txt     LICENSE.txt
set(TVXS_ZIP_NAME tvxs-${PROJECT_VERSION}-windows-x86_64)
set(TVXS_ZIP_STAGE ${CMAKE_CURRENT_BINARY_DIR}/zip/${TVXS_ZIP_NAME})
set(TVXS_ZIP ${CMAKE_CURRENT_BINARY_DIR}/${TVXS_ZIP_NAME}.zip)

tvxs_user_guide(windows_user_guide ${TVXS_ZIP_STAGE}/USERGUIDE.txt ON)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE TVXS_LICENSE_LF)
string(REPLACE "\n" "\r\n" TVXS_LICENSE_CRLF "${TVXS_LICENSE_LF}")
file(WRITE ${TVXS_ZIP_STAGE}/LICENSE.txt "${TVXS_LICENSE_CRLF}")

add_custom_command(
  OUTPUT ${TVXS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tvxs> ${TVXS_ZIP_STAGE}/tvxs.exe
  COMMAND ${CMAKE_STRIP} ${TVXS_ZIP_STAGE}/tvxs.exe
  COMMAND ${CMAKE_COMMAND} -E chdir ${TVXS_ZIP_STAGE} ${CMAKE_COMMAND} -E tar cf ${TVXS_ZIP} --format=zip tvxs.exe
          USERGUIDE.txt LICENSE.txt
  DEPENDS tvxs windows_user_guide ${TVXS_ZIP_STAGE}/USERGUIDE.txt ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Making ${TVXS_ZIP_NAME}.zip")
add_custom_target(windows_zip ALL DEPENDS ${TVXS_ZIP})
