# Empty custom commands generated dependencies file for program_texts.
# This may be replaced when dependencies are built.
