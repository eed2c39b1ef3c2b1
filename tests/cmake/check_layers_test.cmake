# Plants one file in a tree of its own per case and runs the layering check over it: a case
# expects the check to pass, or to fail naming the file, the line and what it may not include.
cmake_minimum_required(VERSION 3.25)
set(check ${ORVANE_SOURCE}/cmake/check_layers.cmake)
set(failures 0)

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
  "debugger/target/planted.cpp|#include \"debugger/core/debugger.h\"|"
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
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      message(NOTICE "case ${n} (${file}): the check failed, expected to pass:\n${report}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${report}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      message(NOTICE "case ${n} (${file}): expected the check to fail with\n  ${expected}\ngot (${rc}):\n${report}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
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
if(NOT rc EQUAL 0)
  message(NOTICE "the source tree breaks the layering:\n${report}")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering case(s) failed")
endif()
