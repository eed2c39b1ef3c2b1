# Plants one file in a tree of its own per case and runs the layering check over it: a case
# expects the check to pass, or to fail naming the file, the line and what it may not include.
# Then plants two folders whose targets link each other and configures them.
cmake_minimum_required(VERSION 3.25)
set(check ${ORVANE_SOURCE}/cmake/check_layers.cmake)
set(failures 0)

# Counts a failure unless the run passed (expected empty) or failed with the expected text, which
# is looked for in the report with its white space run together.
function(expect label rc report expected)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${report}")
  string(FIND "${flat}" "${expected}" at)
  if(expected STREQUAL "" AND NOT rc EQUAL 0)
    message(NOTICE "${label}: failed, expected to pass:\n${report}")
  elseif(NOT expected STREQUAL "" AND (rc EQUAL 0 OR at EQUAL -1))
    message(NOTICE "${label}: expected to fail with\n  ${expected}\ngot (${rc}):\n${report}")
  else()
    return()
  endif()
  math(EXPR count "${failures} + 1")
  set(failures ${count} PARENT_SCOPE)
endfunction()

function(run_check root out_rc out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DORVANE_ROOT=${root} -P ${check}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

# file | its text ("|" starts a line) | what the report says, empty when the check passes
set(cases
  "debugger/core/planted.cpp|#include <vector>||#include \"debugger/views/debug_window.h\"|debugger/core/planted.cpp:3: includes \"debugger/views/debug_window.h\" of debugger/views, which does not lie below debugger/core"
  "debugger/core/planted.h|  #  include \"editor/engine.h\"|debugger/core/planted.h:1: includes \"editor/engine.h\" of editor"
  "debugger/target/planted.cpp|#include \"debugger/views/terminal_view.h\"|of debugger/views, which does not lie below debugger/target"
  "debugger/target/planted.cpp|#include \"debugger/core/debugger.h\"|debugger/target/planted.cpp:1: includes \"debugger/core/debugger.h\" of debugger/core, which does not lie below debugger/target"
  "debugger/target/planted.cpp|#include \"debugger/core/watch_list.h\"|includes \"debugger/core/watch_list.h\" of debugger/core"
  "debugger/views/planted.cpp|#include \"debugger/core/debugger.h\"|#include \"debugger/target/serial_link.h\"|#include \"platform/base/text.h\"|"
  "ide/project/windows/planted.cpp|#include \"ide/shell/program.h\"|ide/project/windows/planted.cpp:1: includes \"ide/shell/program.h\" of ide/shell"
  "ide/options/planted.cpp|#include \"ide/project/project.h\"|"
  "ide/shell/planted.cpp|#include \"ide/options/c_options.h\"|#include \"debugger/core/debugger.h\"|"
  "outside/board/planted.cpp|#include \"debugger/target/serial_link.h\"|of debugger/target, which does not lie below outside/board"
  "compiler/output/planted.cpp|#include \"optimiser/optimiser.h\"|#include \"compiler/model/x.h\"|"
  "toolkit/planted.cpp|// #include \"ide/shell/program.h\"|"
  "toolkit/planted.cpp|#include <QString>|toolkit/planted.cpp:1: includes the Qt header <QString>"
  "debugger/core/planted.cpp|#include <QtWidgets/QWidget>|includes the Qt header <QtWidgets/QWidget>"
  "isa/planted.h|#include <cstdio>|#include <sys/stat.h>|isa/planted.h:2: includes the POSIX header <sys/stat.h>"
  "platform/base/planted.cpp|#include <unistd.h>|")

set(n 0)
foreach(case ${cases})
  math(EXPR n "${n} + 1")
  string(REPLACE "|" ";" parts "${case}")
  list(POP_FRONT parts file)
  list(POP_BACK parts expected)
  string(REPLACE ";" "\n" text "${parts}")
  set(root ${ORVANE_WORK}/case${n})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/${file} "${text}\n")
  run_check(${root} rc report)
  expect("case ${n} (${file})" "${rc}" "${report}" "${expected}")
endforeach()

# Every fault of a tree is reported, not only the first.
set(root ${ORVANE_WORK}/several)
file(REMOVE_RECURSE ${root})
file(WRITE ${root}/debugger/core/a.cpp "#include \"debugger/views/io_view.h\"\n")
file(WRITE ${root}/ide/project/b.cpp "#include \"ide/shell/program.h\"\n")
run_check(${root} rc report)
if(rc EQUAL 0 OR NOT report MATCHES "debugger/core/a.cpp:1:" OR NOT report MATCHES "ide/project/b.cpp:1:"
   OR NOT report MATCHES "2 include\\(s\\) break")
  message(NOTICE "several faults: expected both reported, got (${rc}):\n${report}")
  math(EXPR failures "${failures} + 1")
endif()

# The tree itself keeps the order.
run_check(${ORVANE_SOURCE} rc report)
expect("the source tree" "${rc}" "${report}" "")

# A target that links a target of a layer above its own fails to configure; a link downward
# configures.
# linking folder | its target | linked folder | its target | what configuring says, empty when it passes
set(links
  "debugger/core|core|editor|edit|debugger/core: target core links edit of editor, which does not lie below debugger/core"
  "ide/project/windows|windows|ide/shell|shell|target windows links shell of ide/shell"
  "debugger/target|ravel_target|debugger/core|ravel_core|debugger/target: target ravel_target links ravel_core of debugger/core, which does not lie below debugger/target"
  "editor|edit|debugger/core|core|")
foreach(case ${links})
  math(EXPR n "${n} + 1")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 upper_dir)
  list(GET parts 1 upper)
  list(GET parts 2 lower_dir)
  list(GET parts 3 lower)
  list(GET parts 4 expected)
  set(root ${ORVANE_WORK}/case${n})
  file(REMOVE_RECURSE ${root})
  file(COPY ${ORVANE_SOURCE}/cmake/layers.cmake ${ORVANE_SOURCE}/cmake/check_layers.cmake
    DESTINATION ${root}/cmake)
  file(WRITE ${root}/${lower_dir}/CMakeLists.txt "add_library(${lower} STATIC ${lower}.c)\n")
  file(WRITE ${root}/${lower_dir}/${lower}.c "int ${lower}(void) { return 0; }\n")
  file(WRITE ${root}/${upper_dir}/CMakeLists.txt
    "add_library(${upper} STATIC ${upper}.c)\ntarget_link_libraries(${upper} PRIVATE ${lower})\n")
  file(WRITE ${root}/${upper_dir}/${upper}.c "int ${upper}(void) { return 0; }\n")
  file(WRITE ${root}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(planted C)
include(${ORVANE_SOURCE}/cmake/Orvane.cmake)
add_subdirectory(${lower_dir})
add_subdirectory(${upper_dir})
orvane_check_layers()
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${root}/build
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect("case ${n} (${upper} links ${lower})" "${rc}" "${out}${err}" "${expected}")
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering case(s) failed")
endif()
