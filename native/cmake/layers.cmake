# The layers of src/, bottom first. purrwick_layer(NAME BELOW ...) makes the library
# purrwick_NAME of src/NAME/*.cpp, linked to the libraries of the folders named BELOW, which must
# have been declared before it. Its sources are compiled against a view of src/ that holds only
# NAME and the folders below it (symbolic links under the build tree), so `#include "app/x.h"`
# from config/ fails with "No such file". A header that no source of its own folder includes
# (all of platform/, for one) is compiled on its own in its folder's view, so a header-only
# folder cannot reach up either.
#
# Included from the top CMakeLists.txt before the rooms' parts: they add to these targets.

option(PURRWICK_HEADER_CHECKS "Compile every header of src/ on its own in its layer's view" ON)

set(PURRWICK_LAYER_VIEWS ${CMAKE_BINARY_DIR}/layers)
file(WRITE ${CMAKE_BINARY_DIR}/empty.cpp "")

function(purrwick_layer name)
  cmake_parse_arguments(ARG "" "" "BELOW;LINK" ${ARGN})
  set(reach ${name})
  foreach(below ${ARG_BELOW})
    get_property(known GLOBAL PROPERTY PURRWICK_REACH_${below} SET)
    if(NOT known)
      message(FATAL_ERROR "layer ${name}: `${below}` must be declared before the layers above it")
    endif()
    get_property(r GLOBAL PROPERTY PURRWICK_REACH_${below})
    list(APPEND reach ${r})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY PURRWICK_REACH_${name} ${reach})

  set(view ${PURRWICK_LAYER_VIEWS}/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${reach})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/${name}/*.cpp)
  set(checks "")
  if(PURRWICK_HEADER_CHECKS)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/src
         ${CMAKE_CURRENT_SOURCE_DIR}/src/${name}/*.h)
    # A header that a source of its own folder includes is compiled in the view already.
    set(included "")
    foreach(source ${sources})
      file(STRINGS ${source} lines REGEX "^#include \"${name}/")
      list(APPEND included ${lines})
    endforeach()
    foreach(header ${headers})
      if("#include \"${header}\"" IN_LIST included)
        continue()
      endif()
      string(MAKE_C_IDENTIFIER ${header} id)
      set(check ${CMAKE_BINARY_DIR}/header_checks/${id}.cpp)
      file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n")
      list(APPEND checks ${check})
    endforeach()
  endif()

  add_library(purrwick_${name} STATIC ${sources} ${checks} ${CMAKE_BINARY_DIR}/empty.cpp)
  target_include_directories(purrwick_${name} PRIVATE ${view})
  foreach(below ${ARG_BELOW})
    target_link_libraries(purrwick_${name} PUBLIC purrwick_${below})
  endforeach()
  if(ARG_LINK)
    target_link_libraries(purrwick_${name} PUBLIC ${ARG_LINK})
  endif()
endfunction()

# Lets a program or test see the headers of a layer and everything below it.
function(purrwick_sees target layer)
  target_include_directories(${target} PRIVATE ${PURRWICK_LAYER_VIEWS}/${layer})
endfunction()

# Two checks of the layering itself, run with the tests: a file of config/ that includes a
# header of core/ must not compile in config's view, and every link between the folder
# libraries must point down (from a fresh configure's `--graphviz`).
function(purrwick_layer_checks)
  set(probe ${CMAKE_BINARY_DIR}/layer_probe/config_reaches_up.cpp)
  file(WRITE ${probe} "#include \"config/config.h\"\n#include \"core/shared.h\"\n")
  add_test(NAME layers_refuse_upward_include
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
                   -I${PURRWICK_LAYER_VIEWS}/config ${probe})
  set_tests_properties(layers_refuse_upward_include PROPERTIES
                       PASS_REGULAR_EXPRESSION "core/shared.h: No such file" LABELS unit)
  set(layers util text json platform host config core patrol assistant online app linux)
  set(tiers  0    1    2    3        3    4      5    6      6         6      7   8)
  add_test(NAME layers_link_downward
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}
                   -DSCRATCH=${CMAKE_BINARY_DIR}/layer_graph "-DLAYERS=${layers}"
                   "-DTIERS=${tiers}" -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/checks/layer_graph.cmake)
  set_tests_properties(layers_link_downward PROPERTIES LABELS unit TIMEOUT 120)
endfunction()
