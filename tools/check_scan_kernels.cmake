cmake_policy(VERSION 3.25)
# Fails when a function that other files may share (a weak symbol: an inline
# function or a template instance from a header) holds wide instructions in
# the object of one of Load list's scan kernels: the linker may keep that
# copy for every caller, and a processor without AVX would stop on it.
# Run as: cmake -DOBJDUMP=objdump -DOBJECTS="a.o|b.o" -DWORK=dir -P check_scan_kernels.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
list(FILTER objects INCLUDE REGEX "/lists/scan/[a-z0-9]+\\.cpp\\.o(bj)?$")
if(NOT objects)
  message(FATAL_ERROR "no object of lists/scan/ among ${OBJECTS}")
endif()

# VEX and EVEX instructions all begin with v; the wider registers are named.
set(wide "^ *[0-9a-f]+:\t(v[a-z0-9]+ |.*%[yz]mm|.*%k[0-7])")
set(failures "")
set(baseline_wide FALSE)
file(MAKE_DIRECTORY "${WORK}")
foreach(object IN LISTS objects)
  get_filename_component(name "${object}" NAME)
  execute_process(COMMAND "${OBJDUMP}" -t "${object}" OUTPUT_FILE "${WORK}/${name}.symbols" RESULT_VARIABLE status)
  execute_process(COMMAND "${OBJDUMP}" -d -w --no-show-raw-insn "${object}" OUTPUT_FILE "${WORK}/${name}.code"
                  RESULT_VARIABLE disassembled)
  if(NOT status EQUAL 0 OR NOT disassembled EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${object}")
  endif()
  file(STRINGS "${WORK}/${name}.symbols" lines REGEX "^[0-9a-f]+ +w +F ")
  set(shared "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*[ \t]([^ \t]+)$" "\\1" symbol "${line}")
    list(APPEND shared "${symbol}")
  endforeach()
  file(STRINGS "${WORK}/${name}.code" code)
  set(function "")
  foreach(line IN LISTS code)
    if(line MATCHES "^[0-9a-f]+ <(.+)>:$")
      set(function "${CMAKE_MATCH_1}")
    elseif(line MATCHES "${wide}")
      if(name MATCHES "^(sse2|scan)\\.")
        set(baseline_wide TRUE)
      elseif(function IN_LIST shared)
        list(APPEND failures "${name}: ${function}")
        list(REMOVE_ITEM shared "${function}")
      endif()
    endif()
  endforeach()
endforeach()
if(baseline_wide)
  # The whole build is made for a processor with AVX: nothing to tell apart.
  message("the kernels' shared code holds wide instructions: built for a wider processor, nothing to check")
elseif(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "shared functions built with wide instructions (a header included inside a target region, "
                      "or an inline function outside the kernel's unnamed namespace):\n  ${text}")
endif()
