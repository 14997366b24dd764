# Empty dependencies file for vusk_core.
# This may be replaced when dependencies are built.
