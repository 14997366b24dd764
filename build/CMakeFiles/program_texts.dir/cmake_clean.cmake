file(REMOVE_RECURSE
  "CMakeFiles/program_texts"
  "generated/texts.h"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/program_texts.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
