# The editor on a real pseudo-terminal, its screens read back through pyte
# (Debian's python3-pyte, hence the system python).
find_program(VUSK_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_test(NAME editor_first_page_screen COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_screen.py $<TARGET_FILE:vusk>)
add_test(NAME editor_pages_screen COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_pages.py $<TARGET_FILE:vusk>)
add_test(NAME editor_session COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_session.py $<TARGET_FILE:vusk>)
add_test(NAME editor_hostile_texts COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_hostile.py $<TARGET_FILE:vusk>)
add_test(NAME editor_small_terminal COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_small_terminal.py $<TARGET_FILE:vusk>)
set_tests_properties(editor_first_page_screen editor_pages_screen editor_session editor_hostile_texts
  editor_small_terminal PROPERTIES TIMEOUT 120)
add_test(NAME editor_terminal COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_terminal.py $<TARGET_FILE:vusk>)
set_tests_properties(editor_terminal PROPERTIES TIMEOUT 180)
add_test(NAME editor_suspend COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor_suspend.py $<TARGET_FILE:vusk>)
set_tests_properties(editor_suspend PROPERTIES TIMEOUT 120)
