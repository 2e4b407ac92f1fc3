# Fails when an include points up the layers, when a host's code is reached
# from outside the host, when the system is called outside a host folder, or
# when anything outside tests/ includes a file of tests/.
# Run as: cmake -DSOURCE=dir -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
set(layers platform console program screens lists app)
set(hosts posix cups windows web)
set(failures "")

# The includes of a file that name a project folder, as "path: line" pairs in
# the variable out, and the included paths in out_paths.
function(project_includes file out out_paths)
  file(STRINGS ${file} lines REGEX "^#include \"[a-z_]+/")
  set(paths "")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" path "${line}")
    list(APPEND paths "${path}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
  set(${out_paths} "${paths}" PARENT_SCOPE)
endfunction()

macro(refuse file text)
  file(RELATIVE_PATH where ${SOURCE} ${file})
  list(APPEND failures "${where}: ${text}")
endmacro()

# The layers point one way.
list(LENGTH layers count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET layers ${i} layer)
  list(SUBLIST layers ${i} -1 above)
  list(REMOVE_AT above 0)
  file(GLOB_RECURSE files ${SOURCE}/${layer}/*.h ${SOURCE}/${layer}/*.cpp)
  foreach(file ${files})
    project_includes(${file} lines paths)
    foreach(path ${paths})
      string(REGEX REPLACE "/.*" "" folder "${path}")
      if(folder IN_LIST above OR NOT folder IN_LIST layers)
        refuse(${file} "#include \"${path}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

# A host folder is reached only from the host folders themselves, the test
# support, the benchmarks and the host's own tests; of the hosts, the CUPS
# printer may use the POSIX host but not the other way round (only the POSIX
# entry point's wiring picks the CUPS printer), the browser host may use the
# POSIX file service (emscripten's file system is POSIX) and nothing else of
# it, and the other hosts know nothing of each other.
string(REPLACE ";" "|" hosts_regex "${hosts}")
file(GLOB_RECURSE all_files RELATIVE ${SOURCE}
     ${SOURCE}/app/* ${SOURCE}/console/* ${SOURCE}/program/* ${SOURCE}/screens/* ${SOURCE}/lists/*
     ${SOURCE}/platform/* ${SOURCE}/testing/* ${SOURCE}/tests/* ${SOURCE}/bench/* ${SOURCE}/fuzz/* ${SOURCE}/tools/*)
list(FILTER all_files INCLUDE REGEX "\\.(h|cpp)$")
set(wiring platform/posix/main.cpp platform/posix/printer_choice.cpp platform/posix/printer_choice.h)
foreach(where ${all_files})
  project_includes(${SOURCE}/${where} lines paths)
  foreach(path ${paths})
    if(NOT path MATCHES "^platform/(${hosts_regex})/")
      continue()
    endif()
    string(REGEX REPLACE "^platform/([a-z]+)/.*" "\\1" host "${path}")
    string(REGEX REPLACE "^platform/([a-z]+)/.*" "\\1" from_host "${where}")
    if(where MATCHES "^platform/(${hosts_regex})/")
      # From one host folder into another.
      if(NOT from_host STREQUAL host)
        if(NOT (from_host STREQUAL "cups" AND host STREQUAL "posix")
           AND NOT (host STREQUAL "cups" AND where IN_LIST wiring)
           AND NOT (from_host STREQUAL "web" AND path STREQUAL "platform/posix/files.h"))
          refuse(${SOURCE}/${where} "#include \"${path}\" (the ${from_host} host does not use the ${host} host)")
        endif()
      endif()
    elseif(where MATCHES "^(testing|bench)/" OR where MATCHES "^tests/platform/${host}/"
           OR (host STREQUAL "posix" AND where MATCHES "^tests/(pty|emulator|platform/cups)/"))
      # Test support, benchmarks, and the host's own tests.
    else()
      refuse(${SOURCE}/${where} "#include \"${path}\" (only the host itself, its tests and the test support use it)")
    endif()
  endforeach()
endforeach()

# Only the host folders speak to the operating system: no header of POSIX or
# of Windows in the layers above them, in what every host shares, or in the
# terminal protocol.
set(system_headers "^#include <(windows|winspool|aclapi|unistd|fcntl|termios|poll|dirent|pwd|grp|signal|langinfo|spawn|dlfcn|emscripten)\\.h>|^#include <(sys|linux|arpa|netinet)/")
foreach(folder console program screens lists app)
  file(GLOB_RECURSE files ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "${system_headers}")
    foreach(line ${includes})
      refuse(${file} "${line} (only platform/'s host folders call the system)")
    endforeach()
  endforeach()
endforeach()
file(GLOB shared_files ${SOURCE}/platform/*.h ${SOURCE}/platform/*.cpp ${SOURCE}/platform/terminal/*.h ${SOURCE}/platform/terminal/*.cpp)
foreach(file ${shared_files})
  file(STRINGS ${file} includes REGEX "${system_headers}")
  foreach(line ${includes})
    refuse(${file} "${line} (what every host shares calls no system)")
  endforeach()
endforeach()

foreach(outside testing tools bench fuzz)
  file(GLOB_RECURSE files ${SOURCE}/${outside}/*.h ${SOURCE}/${outside}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^#include \"tests/")
    foreach(line ${includes})
      refuse(${file} "${line}")
    endforeach()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "includes that point the wrong way:\n  ${text}")
endif()
