# The chat through the command bridge of the real program (tests/e2e/chat.sh).
if(NOT PURRWICK_CORE_ONLY)
  add_test(NAME e2e_chat
           COMMAND ${PURRWICK_REPO_ROOT}/scripts/desktop-session --
                   ${PURRWICK_REPO_ROOT}/tests/e2e/chat.sh $<TARGET_FILE:purrwick>)
  set_tests_properties(e2e_chat PROPERTIES TIMEOUT 600 LABELS e2e RESOURCE_LOCK desktop)
endif()
