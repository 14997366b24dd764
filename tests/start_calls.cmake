# The system calls of a short command-line run, counted under strace (the
# test skips without it, and under the sanitizers, which make their own).
if(VUSK_SANITIZE)
  set(start_calls_build sanitized)
else()
  set(start_calls_build plain)
endif()
add_test(NAME start_calls
  COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/start_calls.py $<TARGET_FILE:vusk>
          ${CMAKE_CURRENT_SOURCE_DIR} ${start_calls_build})
set_tests_properties(start_calls PROPERTIES TIMEOUT 120 LABELS e2e)
