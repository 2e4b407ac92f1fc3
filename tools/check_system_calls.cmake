# Fails when a call that only some systems have is made anywhere but in
# platform/posix/system_calls.h, the seam that holds them beside their
# portable ways:
#   cmake -DSOURCE=dir -P check_system_calls.cmake
# and, given the POSIX host library of a build made with ERKP_PORTABLE_POSIX,
# when its objects still need one of them from the system:
#   cmake -DNM=nm -DLIBRARY=libhost.a -P check_system_calls.cmake
cmake_minimum_required(VERSION 3.25)
set(failures "")

# The functions of those calls, as the objects name them.
set(functions fallocate fallocate64 renameat2 pipe2 getrandom flistxattr fgetxattr fsetxattr fremovexattr
              listxattr getxattr setxattr removexattr llistxattr lgetxattr lsetxattr lremovexattr)

if(DEFINED SOURCE)
  string(REPLACE ";" "|" called "${functions}")
  # Their names in code, their constants, and the headers that declare them.
  set(seam_only "F_OFD_|FALLOC_FL_|RENAME_NOREPLACE|LPGETSTATUS|(^|[^a-z_])(${called})[ \t]*\\(|^#include <(linux/|sys/xattr\\.h|sys/sysmacros\\.h)")
  # The program's own sources: the tests may stand in for a system that
  # refuses these calls, and so name them.
  file(GLOB_RECURSE files RELATIVE ${SOURCE}
       ${SOURCE}/app/* ${SOURCE}/console/* ${SOURCE}/program/* ${SOURCE}/screens/* ${SOURCE}/lists/*
       ${SOURCE}/platform/* ${SOURCE}/testing/* ${SOURCE}/bench/* ${SOURCE}/fuzz/* ${SOURCE}/tools/*)
  list(FILTER files INCLUDE REGEX "\\.(h|cpp)$")
  list(REMOVE_ITEM files platform/posix/system_calls.h)
  # The stand-in for a file system that refuses locks names the lock it
  # refuses, as the tests may.
  list(REMOVE_ITEM files testing/posix/no_locks.h testing/posix/no_locks.cpp)
  foreach(where ${files})
    file(STRINGS ${SOURCE}/${where} lines REGEX "${seam_only}")
    foreach(line ${lines})
      string(STRIP "${line}" line)
      # (A semicolon in the line cuts it into pieces here.)
      if(line STREQUAL "")
        continue()
      endif()
      list(APPEND failures "${where}: ${line}")
    endforeach()
  endforeach()
endif()

if(DEFINED LIBRARY)
  execute_process(COMMAND ${NM} -u ${LIBRARY} OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} -u ${LIBRARY} failed")
  endif()
  string(REPLACE "\n" ";" undefined "${undefined}")
  foreach(line ${undefined})
    string(REGEX REPLACE "^ *U +([^@ ]+).*" "\\1" symbol "${line}")
    if(symbol IN_LIST functions)
      list(APPEND failures "${LIBRARY}: needs ${symbol}")
    endif()
  endforeach()
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "calls that only some systems have, which only platform/posix/system_calls.h makes:\n  ${text}")
endif()
