# Fault and security tests of the real binary: full disks and file size
# limits during every save, unusable directories and files, signals, the
# password's privacy and hostile texts; and the DOS view of unusual host
# names, drives and an installed program. A preloaded shim (test-only) makes
# writes to and reads of regular files fail or go slowly.
add_library(fault_write_shim SHARED tests/fault_write_shim.cpp)
target_link_libraries(fault_write_shim PRIVATE ${CMAKE_DL_LIBS})
# The shim runs inside the program before anything else: no sanitizer of
# its own.
target_compile_options(fault_write_shim PRIVATE -fno-sanitize=all)
target_link_options(fault_write_shim PRIVATE -fno-sanitize=all)

foreach(script fault_saves fault_files fault_signals security_files security_users security_screen host_names)
  add_test(NAME ${script}
           COMMAND ${VUSK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script}.py
                   $<TARGET_FILE:vusk> $<TARGET_FILE:fault_write_shim>)
  # Raw console bytes are compared: the C locale keeps them the program's own.
  set_tests_properties(${script} PROPERTIES ENVIRONMENT "LC_ALL=C" TIMEOUT 180 LABELS fault)
endforeach()
