file(REMOVE_RECURSE
  "CMakeFiles/make_texts.dir/tools/make_texts.cpp.o"
  "CMakeFiles/make_texts.dir/tools/make_texts.cpp.o.d"
  "make_texts"
  "make_texts.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/make_texts.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
