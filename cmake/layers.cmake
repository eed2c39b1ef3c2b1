# The layers of the source tree, lowest first. Each entry is a folder and the folders below it that
# its files may include (beside its own); what those may include is allowed as well. A layer that
# is not listed below another may not include it: an include upward, or across to a layer beside
# it, fails the build (cmake/check_layers.cmake). The tests may include any layer.
set(ORVANE_LAYERS
  "platform/base:"
  "platform/ui: platform/base"
  "platform/testing: platform/base"
  "isa: platform/base"
  # Object files and the tools' shared support use each other: one layer in two folders.
  "toolkit: objfile platform/base"
  "objfile: toolkit platform/base"
  "compiler: toolkit isa"
  "assembler: toolkit isa"
  "outside/brantel: toolkit"
  "outside/pomel: outside/brantel"
  "outside/board: isa platform/base"
  "tools/vantry: toolkit"
  "common: platform/ui"
  "tools/lomax: platform/ui"
  "debugger/target: common isa outside/board"
  "debugger/core: debugger/target toolkit"
  "debugger/views: debugger/core"
  # The emulator's dialogs library, which the debugger loads at run time: it shares the target's
  # records and links the debugger library for the platform layer.
  "outside/glimmer: debugger/views"
  "editor: debugger/views"
  # The project engine and the option dialogs over its records: one layer in two folders.
  "ide/project: editor ide/options"
  "ide/options: editor ide/project"
  "ide/shell: ide/project ide/options")

# The only layer that includes Qt, and the layers that include POSIX headers.
set(ORVANE_QT_LAYERS platform/ui)
set(ORVANE_POSIX_LAYERS platform/base platform/ui platform/testing)
set(ORVANE_POSIX_HEADERS_REGEX
  "^(unistd|fcntl|pthread|dlfcn|termios|poll|dirent|strings|sched|semaphore|spawn|pwd|grp|glob|fnmatch|libgen|syslog)\\.h$|^(sys|linux|asm|arpa|netinet|net)/")

# Reads entries "<key>: <word>..." into the lists <prefix><key>; the keys, in order, into <keys>.
macro(orvane_read_table entries prefix keys)
  set(${keys} "")
  foreach(entry ${entries})
    string(REGEX MATCH "^([^:]+):(.*)$" _ "${entry}")
    string(STRIP "${CMAKE_MATCH_2}" words)
    separate_arguments(words UNIX_COMMAND "${words}")
    list(APPEND ${keys} ${CMAKE_MATCH_1})
    set("${prefix}${CMAKE_MATCH_1}" ${words})
  endforeach()
endmacro()

# Reads the table: layer_names, and for each layer reach_<layer> (its folder and all below it).
macro(orvane_read_layers)
  orvane_read_table("${ORVANE_LAYERS}" deps_ layer_names)
  foreach(name ${layer_names})
    set(reach ${name})
    set(pending ${deps_${name}})
    while(pending)
      list(POP_FRONT pending next)
      if(NOT next IN_LIST layer_names)
        message(FATAL_ERROR "layers: ${name} names ${next}, which is not a layer")
      endif()
      if(NOT next IN_LIST reach)
        list(APPEND reach ${next})
        list(APPEND pending ${deps_${next}})
      endif()
    endwhile()
    set("reach_${name}" ${reach})
  endforeach()
endmacro()

# The layer of a path relative to the source tree: the longest layer folder it lies in, empty
# for none.
function(orvane_layer_of path out)
  set(best "")
  set(best_length 0)
  string(LENGTH "${path}" path_length)
  foreach(name ${layer_names})
    string(LENGTH "${name}" length)
    if(NOT path_length GREATER length)
      continue()
    endif()
    string(SUBSTRING "${path}" 0 ${length} head)
    string(SUBSTRING "${path}" ${length} 1 next)
    if(head STREQUAL name AND next STREQUAL "/" AND length GREATER best_length)
      set(best "${name}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
