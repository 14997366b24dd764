file(REMOVE_RECURSE
  "CMakeFiles/vusk.dir/driver/main.cpp.o"
  "CMakeFiles/vusk.dir/driver/main.cpp.o.d"
  "CMakeFiles/vusk.dir/platform/terminal_posix.cpp.o"
  "CMakeFiles/vusk.dir/platform/terminal_posix.cpp.o.d"
  "vusk"
  "vusk.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/vusk.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
