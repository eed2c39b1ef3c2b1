# orvane_gtest(<name> SOURCES <files...> LIBS <targets...> [GUI])
# One GoogleTest executable; its cases are registered with CTest one by one.
# The test's working directory is its own scratch folder, and ORVANE_CONFIG_HOME points there so
# no test touches the user's settings.
function(orvane_gtest name)
  cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS" ${ARGN})
  if(A_GUI AND NOT ORVANE_GUI)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ORVANE_BIN_DIR="${ORVANE_BIN_DIR}"
    ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVANE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    ORVANE_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
  set(work ${CMAKE_BINARY_DIR}/test-work/${name})
  file(MAKE_DIRECTORY ${work} ${work}/run)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${work}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;ORVANE_CONFIG_HOME=${work}/config;XDG_RUNTIME_DIR=${work}/run;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
