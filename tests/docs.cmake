add_test(NAME install_and_manual
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_and_manual.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
find_program(VUSK_DOCS_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_test(NAME readme_walkthrough
  COMMAND ${VUSK_DOCS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/walkthrough.py $<TARGET_FILE:vusk> ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(readme_walkthrough PROPERTIES TIMEOUT 120)
