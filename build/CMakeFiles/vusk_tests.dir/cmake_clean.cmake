file(REMOVE_RECURSE
  "CMakeFiles/vusk_tests.dir/console/sjis_test.cpp.o"
  "CMakeFiles/vusk_tests.dir/console/sjis_test.cpp.o.d"
  "CMakeFiles/vusk_tests.dir/platform/host_scripted.cpp.o"
  "CMakeFiles/vusk_tests.dir/platform/host_scripted.cpp.o.d"
  "CMakeFiles/vusk_tests.dir/tests/unit_main.cpp.o"
  "CMakeFiles/vusk_tests.dir/tests/unit_main.cpp.o.d"
  "vusk_tests"
  "vusk_tests.pdb"
  "vusk_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/vusk_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
