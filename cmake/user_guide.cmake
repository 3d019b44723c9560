cmake_minimum_required(VERSION 3.25)
# Makes the user's guide from the README: the sections that the README
# marks for users, each between a line "<!-- guide -->" and a line
# "<!-- /guide -->", under a title of its own and followed by a licence
# note. The repository's own sections (set-up, building, developing) stay
# out. Run as a script:
#
#   cmake -DREADME=README.md -DOUT=guide.md -DVERSION=3.1.0 [-DCRLF=ON] -P user_guide.cmake
#
# With CRLF, lines end in CR LF, as Windows's editors expect.
set(open_mark "<!-- guide -->\n")
set(close_mark "<!-- /guide -->\n")
string(LENGTH "${open_mark}" open_length)
string(LENGTH "${close_mark}" close_length)

file(READ "${README}" rest)
set(guide "# tvxs ${VERSION}: user's guide\n\n")
set(sections 0)
while(TRUE)
  string(FIND "${rest}" "${open_mark}" start)
  if(start EQUAL -1)
    break()
  endif()
  math(EXPR start "${start} + ${open_length}")
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "${close_mark}" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${README}: a section for the user's guide is not closed")
  endif()
  string(SUBSTRING "${rest}" 0 ${end} section)
  string(APPEND guide "${section}\n")
  math(EXPR end "${end} + ${close_length}")
  string(SUBSTRING "${rest}" ${end} -1 rest)
  math(EXPR sections "${sections} + 1")
endwhile()
if(sections EQUAL 0)
  message(FATAL_ERROR "${README} marks no section for the user's guide")
endif()
string(APPEND guide "## Licence\n\ntvxs is free software under the MIT licence; its text comes with the program.\n")
if(CRLF)
  string(REPLACE "\n" "\r\n" guide "${guide}")
endif()
file(WRITE "${OUT}" "${guide}")
