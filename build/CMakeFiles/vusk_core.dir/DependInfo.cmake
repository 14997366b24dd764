
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/console/console.cpp" "CMakeFiles/vusk_core.dir/console/console.cpp.o" "gcc" "CMakeFiles/vusk_core.dir/console/console.cpp.o.d"
  "/work/main/console/sjis.cpp" "CMakeFiles/vusk_core.dir/console/sjis.cpp.o" "gcc" "CMakeFiles/vusk_core.dir/console/sjis.cpp.o.d"
  "/work/main/driver/run.cpp" "CMakeFiles/vusk_core.dir/driver/run.cpp.o" "gcc" "CMakeFiles/vusk_core.dir/driver/run.cpp.o.d"
  "/work/main/platform/arguments.cpp" "CMakeFiles/vusk_core.dir/platform/arguments.cpp.o" "gcc" "CMakeFiles/vusk_core.dir/platform/arguments.cpp.o.d"
  "/work/main/platform/dos_view.cpp" "CMakeFiles/vusk_core.dir/platform/dos_view.cpp.o" "gcc" "CMakeFiles/vusk_core.dir/platform/dos_view.cpp.o.d"
  "/work/main/platform/environment.cpp" "CMakeFiles/vusk_core.dir/platform/environment.cpp.o" "gcc" "CMakeFiles/vusk_core.dir/platform/environment.cpp.o.d"
  "/work/main/platform/files.cpp" "CMakeFiles/vusk_core.dir/platform/files.cpp.o" "gcc" "CMakeFiles/vusk_core.dir/platform/files.cpp.o.d"
  "/work/main/settings/settings_record.cpp" "CMakeFiles/vusk_core.dir/settings/settings_record.cpp.o" "gcc" "CMakeFiles/vusk_core.dir/settings/settings_record.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
