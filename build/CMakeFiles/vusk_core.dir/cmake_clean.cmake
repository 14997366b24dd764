file(REMOVE_RECURSE
  "CMakeFiles/vusk_core.dir/console/console.cpp.o"
  "CMakeFiles/vusk_core.dir/console/console.cpp.o.d"
  "CMakeFiles/vusk_core.dir/console/sjis.cpp.o"
  "CMakeFiles/vusk_core.dir/console/sjis.cpp.o.d"
  "CMakeFiles/vusk_core.dir/driver/run.cpp.o"
  "CMakeFiles/vusk_core.dir/driver/run.cpp.o.d"
  "CMakeFiles/vusk_core.dir/platform/arguments.cpp.o"
  "CMakeFiles/vusk_core.dir/platform/arguments.cpp.o.d"
  "CMakeFiles/vusk_core.dir/platform/dos_view.cpp.o"
  "CMakeFiles/vusk_core.dir/platform/dos_view.cpp.o.d"
  "CMakeFiles/vusk_core.dir/platform/environment.cpp.o"
  "CMakeFiles/vusk_core.dir/platform/environment.cpp.o.d"
  "CMakeFiles/vusk_core.dir/platform/files.cpp.o"
  "CMakeFiles/vusk_core.dir/platform/files.cpp.o.d"
  "CMakeFiles/vusk_core.dir/settings/settings_record.cpp.o"
  "CMakeFiles/vusk_core.dir/settings/settings_record.cpp.o.d"
  "libvusk_core.a"
  "libvusk_core.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/vusk_core.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
