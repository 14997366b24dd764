# End-to-end tests of the host layer: the real binary and a probe program
# built on the real host, on pseudo-terminals and with redirected streams.
add_executable(host_probe tests/host_probe.cpp)
target_link_libraries(host_probe PRIVATE vusk_console ${REAL_HOST})

foreach(script host_streams host_terminal vusk_first_run)
  add_test(NAME ${script}
           COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script}.py
                   $<TARGET_FILE:host_probe> $<TARGET_FILE:vusk>)
  set_tests_properties(${script} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" TIMEOUT 120 LABELS e2e)
endforeach()
# --help, -h and --version in English, before anything else.
add_test(NAME help_and_version
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/help_and_version.py $<TARGET_FILE:vusk>)
set_tests_properties(help_and_version PROPERTIES TIMEOUT 60 LABELS e2e)
