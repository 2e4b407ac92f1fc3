cmake_policy(VERSION 3.25)
# Installs the build BUILD under the staging folder STAGE, with a prefix and
# DESTDIR as a packager would and stripped as `make install` does, and checks
# that the program, its manual page, its changelog and its copyright land
# where the shell, man and a packager look for them; then that `make
# uninstall` (MAKE, in SOURCE) takes every one of them away again.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install "${BUILD}" --prefix /opt/erkp --strip
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(program "${STAGE}/opt/erkp/bin/erkp")
if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
  message(FATAL_ERROR "no program at ${program}:\n${out}")
endif()
if(READELF)
  execute_process(COMMAND ${READELF} -S "${program}" OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR sections MATCHES "\\.symtab|\\.debug_")
    message(FATAL_ERROR "the installed program is not stripped:\n${sections}")
  endif()
endif()
file(GLOB page "${STAGE}/opt/erkp/share/man/man1/erkp.1*")
if(NOT page)
  message(FATAL_ERROR "no manual page under ${STAGE}/opt/erkp/share/man/man1:\n${out}")
endif()
file(GLOB changelog "${STAGE}/opt/erkp/share/doc/erkp/changelog*")
if(NOT changelog)
  message(FATAL_ERROR "no changelog under ${STAGE}/opt/erkp/share/doc/erkp:\n${out}")
endif()
if(NOT EXISTS "${STAGE}/opt/erkp/share/doc/erkp/copyright")
  message(FATAL_ERROR "no copyright file in ${STAGE}/opt/erkp/share/doc/erkp:\n${out}")
endif()
file(GLOB_RECURSE everything RELATIVE "${STAGE}" "${STAGE}/*")
list(LENGTH everything count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the install holds more than the program, its page, its changelog and its copyright: ${everything}")
endif()

if(MAKE)
  execute_process(COMMAND ${MAKE} -s -C "${SOURCE}" uninstall DESTDIR=${STAGE} PREFIX=/opt/erkp
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  file(GLOB_RECURSE left RELATIVE "${STAGE}" "${STAGE}/*")
  if(NOT rc EQUAL 0 OR left OR EXISTS "${STAGE}/opt/erkp/share/doc/erkp")
    message(FATAL_ERROR "make uninstall (${rc}) left: ${left}\n${out}")
  endif()
endif()
