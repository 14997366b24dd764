# End-to-end tests of the host layer: the real binary and a probe program
# built on the real host, on pseudo-terminals and with redirected streams.
add_executable(host_probe tests/host_probe.cpp ${REAL_HOST_SOURCES})
target_link_libraries(host_probe PRIVATE vusk_console)

# The system's python3 first: python3-pyte comes from Debian.
find_program(PLATFORM_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT PLATFORM_TEST_PYTHON)
  find_program(PLATFORM_TEST_PYTHON NAMES python3 REQUIRED)
endif()

foreach(script host_streams host_terminal vusk_first_run)
  add_test(NAME ${script}
           COMMAND ${PLATFORM_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script}.py
                   $<TARGET_FILE:host_probe> $<TARGET_FILE:vusk>)
  set_tests_properties(${script} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" TIMEOUT 120)
endforeach()
