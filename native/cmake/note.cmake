# The note and chat popup in the real program, on a throw-away desktop (tests/e2e/note.sh).
if(NOT PURRWICK_CORE_ONLY)
  add_test(NAME e2e_note
           COMMAND ${PURRWICK_REPO_ROOT}/scripts/desktop-session --
                   ${PURRWICK_REPO_ROOT}/tests/e2e/note.sh $<TARGET_FILE:purrwick>)
  set_tests_properties(e2e_note PROPERTIES TIMEOUT 300 LABELS e2e RESOURCE_LOCK desktop)
endif()
