# Writes the README that is installed with the program, from README.md:
# without the parts about the repository (between "<!-- repository -->" and
# "<!-- /repository -->"), with the parts for installed use shown (between
# "<!-- installed:" and ":installed -->"), and with its commands run from a
# folder that holds a copy of the examples (build/vorran becomes vorran,
# build/NAME becomes NAME).
#
#   cmake -DIN=README.md -DOUT=README.installed.md -P installedreadme.cmake
cmake_minimum_required(VERSION 3.20)
file(READ "${IN}" rest)
set(out "")
set(close "<!-- /repository -->")
string(LENGTH "${close}" closelen)
while(TRUE)
  string(FIND "${rest}" "<!-- repository -->" at)
  if(at EQUAL -1)
    string(APPEND out "${rest}")
    break()
  endif()
  string(SUBSTRING "${rest}" 0 ${at} before)
  string(APPEND out "${before}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(FIND "${rest}" "${close}" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${IN}: a repository part without its end")
  endif()
  math(EXPR end "${end} + ${closelen}")
  string(SUBSTRING "${rest}" ${end} -1 rest)
endwhile()
string(REPLACE "<!-- installed:\n" "" out "${out}")
string(REPLACE "\n:installed -->" "" out "${out}")
string(REPLACE "build/vorran" "vorran" out "${out}")
string(REPLACE "build/" "" out "${out}")
file(WRITE "${OUT}" "${out}")
