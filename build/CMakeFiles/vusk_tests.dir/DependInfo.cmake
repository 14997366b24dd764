
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/console/sjis_test.cpp" "CMakeFiles/vusk_tests.dir/console/sjis_test.cpp.o" "gcc" "CMakeFiles/vusk_tests.dir/console/sjis_test.cpp.o.d"
  "/work/main/platform/host_scripted.cpp" "CMakeFiles/vusk_tests.dir/platform/host_scripted.cpp.o" "gcc" "CMakeFiles/vusk_tests.dir/platform/host_scripted.cpp.o.d"
  "/work/main/tests/unit_main.cpp" "CMakeFiles/vusk_tests.dir/tests/unit_main.cpp.o" "gcc" "CMakeFiles/vusk_tests.dir/tests/unit_main.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/CMakeFiles/vusk_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
