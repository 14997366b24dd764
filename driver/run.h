#pragma once
// One run of the program, from the banner to the exit code.
int run_vusk();
