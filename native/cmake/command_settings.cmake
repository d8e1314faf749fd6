# Build settings of the shell's commands: the three built-in links and the label of the sample
# intervention shown when no watched site is enabled.
set(PURRWICK_LINK_SITE "https://purrwick.app/" CACHE STRING "The product's page")
set(PURRWICK_LINK_INSTAGRAM "https://www.instagram.com/purrwick.app/"
    CACHE STRING "The maker's profile, where bugs are reported")
set(PURRWICK_LINK_REPO "https://github.com/purrwick/purrwick-classic"
    CACHE STRING "The source repository of the earlier project")
set(PURRWICK_PREVIEW_LABEL "tiktok.com" CACHE STRING "The sample intervention's default label")

set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/app/settings_commands.cpp PROPERTIES
  COMPILE_DEFINITIONS
  "PURRWICK_LINK_SITE=\"${PURRWICK_LINK_SITE}\";PURRWICK_LINK_INSTAGRAM=\"${PURRWICK_LINK_INSTAGRAM}\";PURRWICK_LINK_REPO=\"${PURRWICK_LINK_REPO}\"")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/app/cat_commands.cpp PROPERTIES
  COMPILE_DEFINITIONS "PURRWICK_PREVIEW_LABEL=\"${PURRWICK_PREVIEW_LABEL}\"")
