"""How every Python test here is run: as script.py ARGUMENTS... [UNITTEST
OPTIONS], the script's own arguments first (the programs under test, the
source tree, read by the script at its top), then unittest's own (a test
name, -k PATTERN). A skipped case ends the summary with "OK (skipped=N)",
which ctest shows as a skipped test; a failure stays a failure.
"""
import sys
import unittest


def run_tests(own_arguments, flags=()):
    """Runs the calling script's test cases, its first own_arguments
    command-line arguments and its flags (e.g. "--print") taken off."""
    rest = [argument for argument in sys.argv[1 + own_arguments:] if argument not in flags]
    unittest.main(argv=sys.argv[:1] + rest, verbosity=2)
