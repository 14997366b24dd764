# Empty compiler generated dependencies file for make_texts.
# This may be replaced when dependencies are built.
