# Configures the project afresh with `--graphviz` and fails when a link between two of the
# folder libraries points up (or across) the layer list, or from a platform target (linux_*) to
# one of the PROGRAM folders.
#   cmake -DSOURCE=<native> -DSCRATCH=<folder> -DLAYERS="util;text;..." -DTIERS="0;1;..."
#         -DPROGRAM="config;core;..." -P layer_graph.cmake
file(REMOVE_RECURSE ${SCRATCH})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH} -G Ninja --graphviz=${SCRATCH}/graph.dot
          -DPURRWICK_HEADER_CHECKS=OFF
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${SOURCE} failed")
endif()
file(STRINGS ${SCRATCH}/graph.dot edges REGEX "// purrwick_[a-z_]+ -> purrwick_[a-z_]+")
set(count 0)
foreach(edge ${edges})
  string(REGEX MATCH "// purrwick_([a-z_]+) -> purrwick_([a-z_]+)" _ "${edge}")
  set(from ${CMAKE_MATCH_1})
  set(to ${CMAKE_MATCH_2})
  list(FIND LAYERS ${from} from_at)
  list(FIND LAYERS ${to} to_at)
  if(from_at LESS 0 OR to_at LESS 0)
    continue()
  endif()
  # Folders of one tier (patrol, assistant, online) may not link to one another either.
  list(GET TIERS ${from_at} from_tier)
  list(GET TIERS ${to_at} to_tier)
  if(NOT from_tier GREATER to_tier)
    message(SEND_ERROR "purrwick_${from} links to purrwick_${to}, which is not below it")
  endif()
  list(FIND PROGRAM ${to} to_program)
  if(from MATCHES "^linux_" AND NOT to_program LESS 0)
    message(SEND_ERROR "purrwick_${from} links to purrwick_${to}, a part of the program")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no links between the folder libraries found in the graph")
endif()
message(STATUS "${count} links, every one pointing down")
file(REMOVE_RECURSE ${SCRATCH})
