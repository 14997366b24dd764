# Empty dependencies file for vusk_tests.
# This may be replaced when dependencies are built.
