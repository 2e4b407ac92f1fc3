cmake_policy(VERSION 3.25)
# Draws the pictures afresh into FRESH and compares them byte for byte with
# the ones committed in COMMITTED.
file(REMOVE_RECURSE "${FRESH}")
execute_process(COMMAND "${TOOL}" "${FRESH}" RESULT_VARIABLE drawn)
if(NOT drawn EQUAL 0)
  message(FATAL_ERROR "the pictures could not be drawn (${drawn})")
endif()

file(GLOB fresh RELATIVE "${FRESH}" "${FRESH}/*.svg")
file(GLOB committed RELATIVE "${COMMITTED}" "${COMMITTED}/*.svg")
list(SORT fresh)
list(SORT committed)
if(NOT fresh STREQUAL committed)
  message(FATAL_ERROR "docs/ holds the pictures [${committed}], the program draws [${fresh}]; run `make pictures`")
endif()

set(stale "")
foreach(picture IN LISTS fresh)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${FRESH}/${picture}" "${COMMITTED}/${picture}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND stale "${picture}")
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "these pictures in docs/ no longer show what the program draws: ${stale}; run `make pictures`")
endif()
