# Build settings of the online services: the weather services' hosts and the update host. The
# product page (the update answer's default link) is the shell's site link.
set(PURRWICK_GEOCODING_HOST "geocoding-api.open-meteo.com" CACHE STRING "The place search host")
set(PURRWICK_FORECAST_HOST "api.open-meteo.com" CACHE STRING "The weather forecast host")
set(PURRWICK_REVERSE_GEOCODING_HOST "api.bigdatacloud.net"
    CACHE STRING "The host that names the place at a position")
set(PURRWICK_UPDATE_HOST "purrwick.app" CACHE STRING "The host of the version file")

function(purrwick_online_wire)
  set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/online/weather.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS
    "PURRWICK_GEOCODING_HOST=\"${PURRWICK_GEOCODING_HOST}\""
    "PURRWICK_FORECAST_HOST=\"${PURRWICK_FORECAST_HOST}\""
    "PURRWICK_REVERSE_GEOCODING_HOST=\"${PURRWICK_REVERSE_GEOCODING_HOST}\"")
  set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/online/update_check.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS
    "PURRWICK_UPDATE_HOST=\"${PURRWICK_UPDATE_HOST}\""
    "PURRWICK_PRODUCT_PAGE=\"${PURRWICK_LINK_SITE}\"")
  if(TARGET purrwick_linux_system)
    # The HTTPS client against a local TLS server (python3 and openssl, 127.0.0.1 only) and the
    # locator against a stand-in location service on a private D-Bus.
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/online/*.cpp)
    add_executable(online_linux_tests ${sources})
    target_include_directories(online_linux_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    purrwick_sees(online_linux_tests linux/system)
    target_link_libraries(online_linux_tests PRIVATE purrwick_linux_system GTest::gtest GTest::gtest_main
                          GTest::gmock)
    target_compile_definitions(online_linux_tests PRIVATE PURRWICK_REPO_ROOT="${PURRWICK_REPO_ROOT}")
    # bench/update.sh: what the update thread costs while it retries.
    add_executable(update_bench ${PURRWICK_REPO_ROOT}/bench/update_bench.cpp)
    purrwick_sees(update_bench linux/system)
    target_link_libraries(update_bench PRIVATE purrwick_linux_system)
    add_test(NAME online_linux_tests COMMAND online_linux_tests)
    set_tests_properties(online_linux_tests PROPERTIES TIMEOUT 120 LABELS unit)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL purrwick_online_wire)
