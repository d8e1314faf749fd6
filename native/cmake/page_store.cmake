# The page store and the default window icon, generated at build time: every file of src/
# plus the animation kit, Brotli-compressed into the core by tools/pack_pages.
pkg_check_modules(PURRWICK_BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(PURRWICK_BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
# The generator's SHA-256 (the policy's script digests); only the build tool links it.
pkg_check_modules(PURRWICK_CRYPTO REQUIRED IMPORTED_TARGET libcrypto)

add_executable(pack_pages tools/pack_pages.cpp)
target_include_directories(pack_pages PRIVATE src tools)
target_link_libraries(pack_pages PRIVATE PkgConfig::PURRWICK_BROTLI_ENC PkgConfig::PURRWICK_CRYPTO)

set(PURRWICK_GENERATED ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${PURRWICK_GENERATED})

# Writes the generator's list (key, tab, path per line) for a folder and extra files, and adds
# the rule that turns it into OUT with the function FUNCTION.
function(purrwick_page_store OUT FUNCTION ROOT)
  cmake_parse_arguments(ARG "" "" "EXTRA;SCRIPTS" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ROOT}/*")
  list(SORT files)
  set(list "")
  set(deps "")
  foreach(f ${files})
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    string(APPEND list "/${rel}\t${f}\n")
    list(APPEND deps "${f}")
  endforeach()
  while(ARG_EXTRA)
    list(POP_FRONT ARG_EXTRA key path)
    string(APPEND list "${key}\t${path}\n")
    list(APPEND deps "${path}")
  endwhile()
  set(script_args "")
  foreach(pair ${ARG_SCRIPTS})
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 1 script_path)
    list(APPEND script_args --script "${pair}")
    list(APPEND deps "${script_path}")
  endforeach()
  file(GENERATE OUTPUT ${OUT}.list CONTENT "${list}")
  add_custom_command(
    OUTPUT ${OUT}
    COMMAND pack_pages pages --out ${OUT} --function ${FUNCTION} --list ${OUT}.list ${script_args}
    DEPENDS pack_pages ${deps} ${OUT}.list
    COMMENT "Packing the page store ${FUNCTION}"
    VERBATIM)
endfunction()

# The overlay page's tag limit is the host's (src/host/view_tag.h): the page's module
# lib/view-tag.js is written from it. The page tests' harness writes the same module from the
# same header.
set(PURRWICK_VIEW_TAG_HEADER ${CMAKE_CURRENT_SOURCE_DIR}/src/host/view_tag.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PURRWICK_VIEW_TAG_HEADER})
file(STRINGS ${PURRWICK_VIEW_TAG_HEADER} tag_limit
     REGEX "kViewTagLimit = 0x[0-9a-fA-F]+")
string(REGEX REPLACE ".*= (0x[0-9a-fA-F]+).*" "\\1" tag_limit "${tag_limit}")
if(NOT tag_limit MATCHES "^0x[0-9a-fA-F]+$")
  message(FATAL_ERROR "no kViewTagLimit in ${PURRWICK_VIEW_TAG_HEADER}")
endif()
file(CONFIGURE OUTPUT ${PURRWICK_GENERATED}/view-tag.js CONTENT
"// Generated from native/src/host/view_tag.h: do not edit.
/** The largest tag of a part of the overlay page (its view's top-left pixel, 24 bits). */
export const TAG_LIMIT = ${tag_limit};
")

set(PURRWICK_GSAP ${PURRWICK_REPO_ROOT}/node_modules/gsap/dist)
purrwick_page_store(${PURRWICK_GENERATED}/page_store_data.cpp embedded_assets
  ${PURRWICK_REPO_ROOT}/src
  EXTRA /lib/gsap.min.js ${PURRWICK_GSAP}/gsap.min.js
        /lib/MorphSVGPlugin.min.js ${PURRWICK_GSAP}/MorphSVGPlugin.min.js
        /lib/view-tag.js ${PURRWICK_GENERATED}/view-tag.js
  SCRIPTS host_bridge=${CMAKE_CURRENT_SOURCE_DIR}/src/host/host_bridge.js)

add_custom_command(
  OUTPUT ${PURRWICK_GENERATED}/window_icon.cpp
  COMMAND pack_pages icon --out ${PURRWICK_GENERATED}/window_icon.cpp
  DEPENDS pack_pages
  COMMENT "Drawing the window icon"
  VERBATIM)

target_sources(purrwick_host PRIVATE ${PURRWICK_GENERATED}/page_store_data.cpp
                                     ${PURRWICK_GENERATED}/window_icon.cpp)
target_link_libraries(purrwick_host PUBLIC PkgConfig::PURRWICK_BROTLI_DEC)

# A small store of its own for the unit tests of the generator and the server.
purrwick_page_store(${PURRWICK_GENERATED}/fixture_store_data.cpp fixture_assets
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/pages
  SCRIPTS first=${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/host_script.js)

# And one with a page that drives the real host, for the platform tests.
purrwick_page_store(${PURRWICK_GENERATED}/host_test_store_data.cpp host_test_assets
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/linux/pages
  SCRIPTS host_bridge=${CMAKE_CURRENT_SOURCE_DIR}/src/host/host_bridge.js)
