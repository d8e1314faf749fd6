# The patrol's platform needs beyond the shared list: RandR for the primary monitor. The
# platform targets are defined after the rooms' parts are read, so the wiring waits for them.
if(NOT PURRWICK_CORE_ONLY)
  function(purrwick_patrol_wire)
    # bench/patrol.sh: tick cost and time to bust on the real desktop layers.
    add_executable(patrol_bench ${PURRWICK_REPO_ROOT}/bench/patrol_bench.cpp)
    target_include_directories(patrol_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    purrwick_sees(patrol_bench linux/desktop)
    target_link_libraries(patrol_bench PRIVATE purrwick_linux_desktop)
    if(TARGET linux_tests)
      # The same platform tests once more on a desktop without a window manager, where the
      # foreground and closing take their other road.
      add_test(NAME linux_tests_no_wm
               COMMAND ${PURRWICK_REPO_ROOT}/scripts/desktop-session --no-wm --no-compositor
                       $<TARGET_FILE:linux_tests> --gtest_filter=X11NoWm*)
      set_tests_properties(linux_tests_no_wm PROPERTIES TIMEOUT 300 RESOURCE_LOCK desktop
                         LABELS desktop)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL purrwick_patrol_wire)
endif()
