# The build's settings: the version, the built-in links, the hosts the online services ask and
# the sample intervention's label. Each is a cache variable (cmake -DPURRWICK_UPDATE_HOST=...),
# written into one generated header, build_settings.h, that every library can include; no
# source gets a definition of its own.
set(PURRWICK_LINK_SITE "https://purrwick.app/" CACHE STRING "The product's page")
set(PURRWICK_LINK_INSTAGRAM "https://www.instagram.com/purrwick.app/"
    CACHE STRING "The maker's profile, where bugs are reported")
set(PURRWICK_LINK_REPO "https://github.com/purrwick/purrwick-classic"
    CACHE STRING "The source repository of the earlier project")
set(PURRWICK_PREVIEW_LABEL "tiktok.com" CACHE STRING "The sample intervention's default label")
set(PURRWICK_GEOCODING_HOST "geocoding-api.open-meteo.com" CACHE STRING "The place search host")
set(PURRWICK_FORECAST_HOST "api.open-meteo.com" CACHE STRING "The weather forecast host")
set(PURRWICK_REVERSE_GEOCODING_HOST "api.bigdatacloud.net"
    CACHE STRING "The host that names the place at a position")
set(PURRWICK_UPDATE_HOST "purrwick.app" CACHE STRING "The host of the version file")

set(PURRWICK_SETTINGS_INCLUDE ${CMAKE_BINARY_DIR}/generated/settings)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/build_settings.h.in
               ${PURRWICK_SETTINGS_INCLUDE}/build_settings.h @ONLY)
# util is below every library, so each one (and each program and test that links one) sees it.
target_include_directories(purrwick_util PUBLIC ${PURRWICK_SETTINGS_INCLUDE})
