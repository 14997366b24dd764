# The editor on a real pseudo-terminal, its screens read back through pyte.
add_test(NAME editor_first_page_screen COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_screen.py $<TARGET_FILE:vusk>)
add_test(NAME editor_pages_screen COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_pages.py $<TARGET_FILE:vusk>)
add_test(NAME editor_session COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_session.py $<TARGET_FILE:vusk>)
add_test(NAME editor_hostile_texts COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_hostile.py $<TARGET_FILE:vusk>)
add_test(NAME editor_small_terminal COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_small_terminal.py $<TARGET_FILE:vusk>)
set_tests_properties(editor_first_page_screen editor_pages_screen editor_session editor_hostile_texts
  editor_small_terminal PROPERTIES TIMEOUT 120 LABELS e2e)
add_test(NAME editor_terminal COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_terminal.py $<TARGET_FILE:vusk>)
set_tests_properties(editor_terminal PROPERTIES TIMEOUT 180 LABELS e2e)
add_test(NAME editor_slow_link COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_slow_link.py $<TARGET_FILE:vusk>)
set_tests_properties(editor_slow_link PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" TIMEOUT 180 LABELS e2e)
add_test(NAME editor_suspend COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_suspend.py $<TARGET_FILE:vusk>)
set_tests_properties(editor_suspend PROPERTIES TIMEOUT 120 LABELS e2e)
