# The intervention's whole road on a real desktop (tests/e2e/road.sh) and the idle benchmark
# (bench/idle.sh): both start real browsers through a small tool over the platform tests'
# browser harness; the road films the swipe with a frame grabber of its own.
if(NOT PURRWICK_CORE_ONLY)
  add_executable(browser_tool tests/e2e/browser_tool.cpp)
  target_include_directories(browser_tool PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                  ${CMAKE_CURRENT_SOURCE_DIR}/src)
  find_package(Threads REQUIRED)
  target_link_libraries(browser_tool PRIVATE Threads::Threads)

  pkg_check_modules(PURRWICK_ROAD_X REQUIRED IMPORTED_TARGET x11)
  add_executable(frame_grabber tests/e2e/frame_grabber.cpp)
  target_link_libraries(frame_grabber PRIVATE PkgConfig::PURRWICK_ROAD_X)

  add_test(NAME e2e_road
           COMMAND ${PURRWICK_REPO_ROOT}/scripts/desktop-session --
                   ${PURRWICK_REPO_ROOT}/tests/e2e/road.sh $<TARGET_FILE:purrwick>
                   $<TARGET_FILE:browser_tool> $<TARGET_FILE:frame_grabber>)
  # Alone: its animations run on the real clock, and on a machine of two cores a neighbour's
  # browsers would slow the cat down to a crawl (the animation kit stretches late frames).
  set_tests_properties(e2e_road PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS e2e)

  # The settings window in the real program, with a real Chromium and a tray.
  add_test(NAME e2e_settings
           COMMAND ${PURRWICK_REPO_ROOT}/scripts/desktop-session --
                   ${PURRWICK_REPO_ROOT}/tests/e2e/settings.sh $<TARGET_FILE:purrwick>
                   $<TARGET_FILE:browser_tool>)
  set_tests_properties(e2e_settings PROPERTIES TIMEOUT 600 LABELS e2e RESOURCE_LOCK desktop)

  # The overlay's daily life: a reminder's card, a focus session, following the pointer.
  add_test(NAME e2e_daily
           COMMAND ${PURRWICK_REPO_ROOT}/scripts/desktop-session --
                   ${PURRWICK_REPO_ROOT}/tests/e2e/daily.sh $<TARGET_FILE:purrwick>)
  set_tests_properties(e2e_daily PROPERTIES TIMEOUT 420 RUN_SERIAL TRUE LABELS e2e)
endif()
