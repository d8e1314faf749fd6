# The layers of src/, bottom first. purrwick_layer(NAME BELOW ...) makes the library
# purrwick_NAME of src/NAME/*.cpp, linked to the libraries of the folders named BELOW, which must
# have been declared before it; PARTS names subfolders of src/NAME whose sources belong to the
# same library (linux/host/overlay). Its sources are compiled against a view of src/ that holds only
# NAME and the folders below it (symbolic links under the build tree), so `#include "app/x.h"`
# from config/ fails with "No such file". A header that no source of its own folder includes
# (all of platform/, for one) is compiled on its own in its folder's view, so a header-only
# folder cannot reach up either.
#
# Included from the top CMakeLists.txt before every other part of cmake/: those add to these
# targets.

option(PURRWICK_HEADER_CHECKS "Compile every header of src/ on its own in its layer's view" ON)

set(PURRWICK_LAYER_VIEWS ${CMAKE_BINARY_DIR}/layers)
file(WRITE ${CMAKE_BINARY_DIR}/empty.cpp "")

# A NAME may be a folder inside a folder (linux/host): its library is purrwick_linux_host.
function(purrwick_layer name)
  cmake_parse_arguments(ARG "" "" "BELOW;LINK;PARTS" ${ARGN})
  string(REPLACE "/" "_" id ${name})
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

  set(view ${PURRWICK_LAYER_VIEWS}/${id})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${reach})
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()

  set(folders ${CMAKE_CURRENT_SOURCE_DIR}/src/${name})
  foreach(part ${ARG_PARTS})
    list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/src/${name}/${part})
  endforeach()
  list(TRANSFORM folders APPEND /*.cpp OUTPUT_VARIABLE source_globs)
  list(TRANSFORM folders APPEND /*.h OUTPUT_VARIABLE header_globs)
  file(GLOB sources CONFIGURE_DEPENDS ${source_globs})
  set(checks "")
  if(PURRWICK_HEADER_CHECKS)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/src ${header_globs})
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
      string(MAKE_C_IDENTIFIER ${header} check_id)
      set(check ${CMAKE_BINARY_DIR}/header_checks/${check_id}.cpp)
      file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n")
      list(APPEND checks ${check})
    endforeach()
  endif()

  add_library(purrwick_${id} STATIC ${sources} ${checks} ${CMAKE_BINARY_DIR}/empty.cpp)
  target_include_directories(purrwick_${id} PRIVATE ${view})
  foreach(below ${ARG_BELOW})
    string(REPLACE "/" "_" below_id ${below})
    target_link_libraries(purrwick_${id} PUBLIC purrwick_${below_id})
  endforeach()
  if(ARG_LINK)
    target_link_libraries(purrwick_${id} PUBLIC ${ARG_LINK})
  endif()
endfunction()

# Lets a program or test see the headers of a layer and everything below it.
function(purrwick_sees target layer)
  string(REPLACE "/" "_" id ${layer})
  target_include_directories(${target} PRIVATE ${PURRWICK_LAYER_VIEWS}/${id})
endfunction()

# Checks of the layering itself, run with the tests: a file that includes a header of a layer
# above its own must not compile in its layer's view (config reaching core; each platform
# target reaching one above it, a system service including the web-view host, ...; each
# platform target reaching the program), and every link between the folder libraries must
# point down (from a fresh configure's `--graphviz`).
function(purrwick_refuses_include test layer own header)
  string(REPLACE "/" "_" id ${layer})
  set(probe ${CMAKE_BINARY_DIR}/layer_probe/${test}.cpp)
  file(WRITE ${probe} "#include \"${own}\"\n#include \"${header}\"\n")
  add_test(NAME ${test}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
                   -I${PURRWICK_LAYER_VIEWS}/${id} ${probe})
  set_tests_properties(${test} PROPERTIES
                       PASS_REGULAR_EXPRESSION "${header}: No such file" LABELS unit)
endfunction()

function(purrwick_layer_checks)
  purrwick_refuses_include(layers_refuse_upward_include config config/config.h core/shared.h)
  set(layers util text json platform host config core patrol assistant online app)
  set(tiers  0    1    2    3        3    4      5    6      6         6      7)
  if(NOT PURRWICK_CORE_ONLY)
    purrwick_refuses_include(layers_refuse_host_from_system linux/system
                             linux/system/proc_machine.h linux/host/gtk_host.h)
    purrwick_refuses_include(layers_refuse_desktop_from_system linux/system
                             linux/system/proc_machine.h linux/desktop/x11_desktop.h)
    purrwick_refuses_include(layers_refuse_host_from_desktop linux/desktop
                             linux/desktop/x11_desktop.h linux/host/gtk_host.h)
    purrwick_refuses_include(layers_refuse_program_from_system linux/system
                             linux/system/proc_machine.h app/startup.h)
    purrwick_refuses_include(layers_refuse_program_from_desktop linux/desktop
                             linux/desktop/x11_desktop.h app/startup.h)
    purrwick_refuses_include(layers_refuse_program_from_host linux/host
                             linux/host/gtk_host.h app/startup.h)
    list(APPEND layers linux_system linux_desktop linux_host)
    list(APPEND tiers  8            9             10)
  endif()
  # The Linux targets come after the program in the list (the program may not link them), but
  # they stand on the interfaces only: none of them may link the program's own folders either.
  set(program config core patrol assistant online app)
  add_test(NAME layers_link_downward
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}
                   -DSCRATCH=${CMAKE_BINARY_DIR}/layer_graph "-DLAYERS=${layers}"
                   "-DTIERS=${tiers}" "-DPROGRAM=${program}"
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/checks/layer_graph.cmake)
  set_tests_properties(layers_link_downward PROPERTIES LABELS unit TIMEOUT 120)
endfunction()
