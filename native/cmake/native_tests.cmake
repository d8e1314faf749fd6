# Every native test, each with a ctest label: `unit` (no display, no network: the core on fakes,
# the system services, the layering checks), `desktop` (the desktop readers and the web-view
# host, each test on a throw-away X desktop of its own). The end-to-end tests are in e2e.cmake.

# The core on fakes, with a small page store of its own for the generator and the server.
file(GLOB PURRWICK_UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/*.cpp tests/fakes/*.cpp)
add_executable(unit_tests ${PURRWICK_UNIT_TEST_SOURCES}
                          ${PURRWICK_GENERATED}/fixture_store_data.cpp)
target_include_directories(unit_tests PRIVATE tests)
purrwick_sees(unit_tests app)
target_link_libraries(unit_tests PRIVATE purrwick_app GTest::gtest GTest::gtest_main GTest::gmock)
target_compile_definitions(unit_tests PRIVATE PURRWICK_REPO_ROOT="${PURRWICK_REPO_ROOT}")
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS unit)

# The layering: a wrong-way include fails to compile, every link points down (layers.cmake).
purrwick_layer_checks()

if(NOT PURRWICK_CORE_ONLY)
  # The system services: no desktop, so they run with the unit tests.
  file(GLOB PURRWICK_SYSTEM_TEST_SOURCES CONFIGURE_DEPENDS tests/linux/system/*.cpp)
  add_executable(system_tests ${PURRWICK_SYSTEM_TEST_SOURCES})
  target_include_directories(system_tests PRIVATE tests)
  purrwick_sees(system_tests app)
  purrwick_sees(system_tests linux/system)
  target_link_libraries(system_tests PRIVATE purrwick_app purrwick_linux_system GTest::gtest GTest::gtest_main
                        GTest::gmock)
  target_compile_definitions(system_tests PRIVATE PURRWICK_REPO_ROOT="${PURRWICK_REPO_ROOT}")
  gtest_discover_tests(system_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS unit)

  # The HTTPS client against a local TLS server (python3 and openssl, 127.0.0.1 only) and the
  # locator against a stand-in location service on a private D-Bus: no desktop either.
  file(GLOB PURRWICK_ONLINE_TEST_SOURCES CONFIGURE_DEPENDS tests/online/*.cpp)
  add_executable(online_linux_tests ${PURRWICK_ONLINE_TEST_SOURCES})
  target_include_directories(online_linux_tests PRIVATE tests)
  purrwick_sees(online_linux_tests app)
  purrwick_sees(online_linux_tests linux/system)
  target_link_libraries(online_linux_tests PRIVATE purrwick_app purrwick_linux_system GTest::gtest
                        GTest::gtest_main GTest::gmock)
  target_compile_definitions(online_linux_tests PRIVATE PURRWICK_REPO_ROOT="${PURRWICK_REPO_ROOT}")
  add_test(NAME online_linux_tests COMMAND online_linux_tests)
  set_tests_properties(online_linux_tests PROPERTIES TIMEOUT 120 LABELS unit)

  # The desktop readers and the web-view host, with a page store whose page drives the real
  # host. Each test runs on a throw-away desktop of its own (scripts/desktop-session runs the
  # listing and every test), one desktop test at a time.
  file(GLOB PURRWICK_LINUX_TEST_SOURCES CONFIGURE_DEPENDS tests/linux/*.cpp)
  add_executable(linux_tests ${PURRWICK_LINUX_TEST_SOURCES}
                             ${PURRWICK_GENERATED}/host_test_store_data.cpp)
  target_include_directories(linux_tests PRIVATE tests)
  purrwick_sees(linux_tests app)
  purrwick_sees(linux_tests linux/host)
  target_link_libraries(linux_tests PRIVATE purrwick_app purrwick_linux_host GTest::gtest GTest::gtest_main
                        GTest::gmock)
  target_compile_definitions(linux_tests PRIVATE PURRWICK_REPO_ROOT="${PURRWICK_REPO_ROOT}")
  set_target_properties(linux_tests PROPERTIES
                        CROSSCOMPILING_EMULATOR ${PURRWICK_REPO_ROOT}/scripts/desktop-session)
  gtest_discover_tests(linux_tests DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 300 RESOURCE_LOCK desktop LABELS desktop)

  # The no-window-manager tests once more on a desktop without one, where the foreground and
  # closing take their other road.
  add_test(NAME linux_tests_no_wm
           COMMAND ${PURRWICK_REPO_ROOT}/scripts/desktop-session --no-wm --no-compositor
                   $<TARGET_FILE:linux_tests> --gtest_filter=X11NoWm*)
  set_tests_properties(linux_tests_no_wm PROPERTIES TIMEOUT 300 RESOURCE_LOCK desktop
                       LABELS desktop)
endif()
