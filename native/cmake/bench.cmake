# Every benchmark program; `make bench` (scripts/bench) runs them through bench/*.sh, and
# bench/README.md says what each prints. bench/idle.sh and bench/retitle.sh use the end-to-end
# tools (e2e.cmake).

# bench/config.sh: the configuration store's reads and writes.
add_executable(config_bench ${PURRWICK_REPO_ROOT}/bench/config_store.cpp)
purrwick_sees(config_bench config)
target_link_libraries(config_bench PRIVATE purrwick_config)

if(NOT PURRWICK_CORE_ONLY)
  # bench/patrol.sh: tick cost and time to bust on the real desktop layers.
  add_executable(patrol_bench ${PURRWICK_REPO_ROOT}/bench/patrol_bench.cpp)
  target_include_directories(patrol_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  purrwick_sees(patrol_bench app)
  purrwick_sees(patrol_bench linux/desktop)
  target_link_libraries(patrol_bench PRIVATE purrwick_app purrwick_linux_desktop)

  # bench/update.sh: what the update thread costs while it retries.
  add_executable(update_bench ${PURRWICK_REPO_ROOT}/bench/update_bench.cpp)
  purrwick_sees(update_bench app)
  purrwick_sees(update_bench linux/system)
  target_link_libraries(update_bench PRIVATE purrwick_app purrwick_linux_system)

  # bench/frame-cost.sh: what one frame of a transparent web view costs WebKit here, composited
  # with GL and not (plain GTK and WebKit, none of the program's code).
  add_executable(frame_cost_bench ${PURRWICK_REPO_ROOT}/bench/frame_cost.cpp)
  target_link_libraries(frame_cost_bench PRIVATE PkgConfig::PURRWICK_HOST_PKGS)
endif()
