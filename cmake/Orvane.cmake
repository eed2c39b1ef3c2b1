# The independent reference tables (instruction encodings) the tests check against are copied into
# the clone's fixtures: the build reads nothing outside the source tree.
set(ORVANE_REFERENCE_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures/reference)

# orvane_gtest(<name> SOURCES <files...> LIBS <targets...> [GUI] [WHOLE_PARTS <n>])
# One GoogleTest executable; its cases are registered with CTest one by one, and the whole
# executable once more as <name>.whole. WHOLE_PARTS splits a long whole run into n processes
# (<name>.whole.<i>) that CTest runs side by side, each case in one of them.
# Each test case runs in a fresh folder of its own, with ORVANE_CONFIG_HOME and XDG_RUNTIME_DIR
# inside it, so no test touches the user's settings and parallel cases never share files.
function(orvane_gtest name)
  cmake_parse_arguments(A "GUI" "WHOLE_PARTS" "SOURCES;LIBS" ${ARGN})
  if(A_GUI AND NOT ORVANE_GUI)
    return()
  endif()
  add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/fresh_case.cpp)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  if(A_GUI)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/fresh_ui_case.cpp)
    target_link_libraries(${name} PRIVATE orvane_ui_testing)
  endif()
  target_compile_definitions(${name} PRIVATE
    ORVANE_BIN_DIR="${ORVANE_BIN_DIR}"
    ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVANE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    ORVANE_REFERENCE_DIR="${ORVANE_REFERENCE_DIR}"
    ORVANE_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
  set(work ${CMAKE_BINARY_DIR}/test-work/${name})
  file(MAKE_DIRECTORY ${work})
  # Every test process runs in a fresh folder of its own under ${work} (see run-test).
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/run-test)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${work}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # The whole binary in one process as well: a case that leans on what an earlier case left
  # behind (settings read once, board images, singletons) passes alone but fails here.
  # The work folder and the sanitizer's options come from run-test, as for the single cases.
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(NOT A_WHOLE_PARTS)
    add_test(NAME ${name}.whole COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${work})
    set_tests_properties(${name}.whole PROPERTIES TIMEOUT 1500 ENVIRONMENT "${environment}")
    return()
  endif()
  math(EXPR last "${A_WHOLE_PARTS} - 1")
  foreach(part RANGE ${last})
    add_test(NAME ${name}.whole.${part}
             COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${work})
    set_tests_properties(${name}.whole.${part} PROPERTIES TIMEOUT 1500 ENVIRONMENT
      "${environment};GTEST_TOTAL_SHARDS=${A_WHOLE_PARTS};GTEST_SHARD_INDEX=${part}")
  endforeach()
endfunction()

# The layering of the tree (cmake/layers.cmake), enforced in every build: each layer's sources are
# checked for includes of the layers above it before any of its targets compiles, and at
# configure time no target of a layer may link a target of a layer above it.
function(orvane_directories dir out)
  set(dirs ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    orvane_directories(${sub} more)
    list(APPEND dirs ${more})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

function(orvane_check_layers)
  include(${CMAKE_SOURCE_DIR}/cmake/layers.cmake)
  orvane_read_layers()
  set(script ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
  set(stamps ${CMAKE_BINARY_DIR}/layers)
  foreach(layer ${layer_names})
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${layer})
      continue()
    endif()
    string(REPLACE "/" "_" id ${layer})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${layer}/*.c
      ${CMAKE_SOURCE_DIR}/${layer}/*.cpp ${CMAKE_SOURCE_DIR}/${layer}/*.h
      ${CMAKE_SOURCE_DIR}/${layer}/*.inc)
    add_custom_command(OUTPUT ${stamps}/${id}.stamp
      COMMAND ${CMAKE_COMMAND} -DORVANE_ROOT=${CMAKE_SOURCE_DIR} -DORVANE_CHECK=${layer}
        -DORVANE_STAMP=${stamps}/${id}.stamp -P ${script}
      DEPENDS ${sources} ${script} ${CMAKE_SOURCE_DIR}/cmake/layers.cmake
      COMMENT "Checking the includes of ${layer} against the layers" VERBATIM)
    add_custom_target(layers_${id} ALL DEPENDS ${stamps}/${id}.stamp)
  endforeach()
  # Every target of a layer's folders waits for its check and links only what lies below.
  orvane_directories(${CMAKE_SOURCE_DIR} dirs)
  foreach(dir ${dirs})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    orvane_layer_of("${rel}/" layer)
    if(NOT layer)
      continue()
    endif()
    string(REPLACE "/" "_" id ${layer})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      add_dependencies(${target} layers_${id})
      get_target_property(links ${target} LINK_LIBRARIES)
      foreach(link ${links})
        if(NOT TARGET "${link}")
          continue()
        endif()
        get_target_property(imported ${link} IMPORTED)
        if(imported)
          continue()
        endif()
        get_target_property(link_dir ${link} SOURCE_DIR)
        file(RELATIVE_PATH link_rel ${CMAKE_SOURCE_DIR} ${link_dir})
        orvane_layer_of("${link_rel}/" below)
        if(below AND NOT below IN_LIST reach_${layer})
          message(FATAL_ERROR
            "${layer}: target ${target} links ${link} of ${below}, which does not lie below ${layer}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
