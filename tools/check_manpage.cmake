cmake_policy(VERSION 3.25)
# Renders the manual page PAGE with man and with groff, each where it is
# installed, and fails on any warning; the page must name version VERSION.
file(STRINGS "${PAGE}" heading REGEX "^\\.TH ")
if(NOT heading MATCHES "\"erkp ${VERSION}\"")
  message(FATAL_ERROR "the page's heading (${heading}) does not name erkp ${VERSION}")
endif()

find_program(MAN man)
find_program(GROFF groff)
if(NOT MAN AND NOT GROFF)
  message("neither man nor groff is installed; the page was not rendered")
  return()
endif()

# Both write their warnings to standard output or standard error, as the
# pipeline goes; a warning is a line that starts with the name of the tool.
set(complaint "(^|\n)(troff|groff|nroff|grotty|preconv|tbl|man|an\\.tmac): ")
if(GROFF)
  execute_process(COMMAND ${GROFF} -ww -z -man "${PAGE}" OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "groff -ww -z -man: status ${rc}\n${out}")
  endif()
endif()
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8 ${MAN} --warnings=w -l "${PAGE}"
                  OUTPUT_VARIABLE page ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT errors STREQUAL "" OR page MATCHES "${complaint}")
    message(FATAL_ERROR "man --warnings=w -l: status ${rc}\n${errors}${page}")
  endif()
  if(NOT page MATCHES "ERKP\\(1\\)")
    message(FATAL_ERROR "man -l did not render the page:\n${page}")
  endif()
endif()
