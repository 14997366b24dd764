# Empty dependencies file for vusk.
# This may be replaced when dependencies are built.
