add_test(NAME install_and_manual
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_and_manual.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
