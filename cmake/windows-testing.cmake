# Testing the Windows build: GoogleTest built from source with the same
# compiler (Debian's googletest package ships it in /usr/src/googletest), and,
# when building on another system, the tests run under wine in a wine prefix
# of the build's own, made once.
set(ERKP_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "The GoogleTest sources to build the tests with")
if(NOT EXISTS ${ERKP_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${ERKP_GOOGLETEST_SOURCE}: apt-get install googletest, "
                      "or set ERKP_GOOGLETEST_SOURCE")
endif()
enable_language(C)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${ERKP_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ERKP_WINE NAMES wine wine64 wine-stable)
  find_program(ERKP_WINEBOOT NAMES wineboot wineboot-stable)
  if(ERKP_WINE AND ERKP_WINEBOOT)
    set(ERKP_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
    if(NOT EXISTS ${ERKP_WINEPREFIX}/system.reg)
      message(STATUS "Making the wine prefix ${ERKP_WINEPREFIX}")
      execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${ERKP_WINEPREFIX} WINEDEBUG=-all
                              ${ERKP_WINEBOOT} -i
                      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "wineboot -i failed (${result}) for ${ERKP_WINEPREFIX}")
      endif()
    endif()
    # What ctest, and the discovery of the tests, run each .exe with; the
    # script starts it again where wine failed to start it.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${ERKP_WINEPREFIX} WINEDEBUG=-all
                                      sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${ERKP_WINE})
  else()
    message(WARNING "wine not found: the Windows tests are built but cannot be run here")
  endif()
endif()
