add_test(NAME install_and_manual
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_and_manual.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
# README's walk-through, run as README gives it: the script itself (shebang
# and run bit) with a program path relative to the current directory.
add_test(NAME readme_walkthrough
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/walkthrough.py $<TARGET_FILE_NAME:vusk> ${CMAKE_CURRENT_SOURCE_DIR}
  WORKING_DIRECTORY $<TARGET_FILE_DIR:vusk>)
add_test(NAME readme_walkthrough_print
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/walkthrough.py $<TARGET_FILE_NAME:vusk> ${CMAKE_CURRENT_SOURCE_DIR} --print
  WORKING_DIRECTORY $<TARGET_FILE_DIR:vusk>)
set_tests_properties(readme_walkthrough_print PROPERTIES
  PASS_REGULAR_EXPRESSION "<!-- screen: board-list -->\n```text\n +Vusk Utility[^\n]*\n\n +1: general"
  FAIL_REGULAR_EXPRESSION "FAIL:;ERROR:")
set_tests_properties(readme_walkthrough readme_walkthrough_print PROPERTIES TIMEOUT 120)
# The manual page's examples, copied from the rendered page and run.
add_test(NAME manual_examples
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/manual_examples.py $<TARGET_FILE:vusk> ${CMAKE_CURRENT_SOURCE_DIR})
# README's and the manual's table of the 35 items, against the program.
add_test(NAME items_table
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/items_table.py $<TARGET_FILE:vusk> ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(manual_examples items_table PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" TIMEOUT 120)
set_tests_properties(install_and_manual readme_walkthrough readme_walkthrough_print manual_examples
  items_table PROPERTIES LABELS docs)
# README's table of messages against base/texts.def, and make_texts
# refusing a text without its English.
add_test(NAME message_table
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/message_table.py $<TARGET_FILE:make_texts>
          ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(message_table PROPERTIES LABELS docs)
# The bash completion, driven as bash drives it and on a real bash in tmux.
add_test(NAME bash_completion
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/completion.py ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(bash_completion PROPERTIES LABELS e2e TIMEOUT 60)
