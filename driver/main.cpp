/*
 * Passes the arguments to the host layer, then ends with the run's code.
 */
#include "driver/run.h"
#include "terminal/process.h"

int main(int argc, char** argv) {
  host_start(argc, argv);
  end_program(run_vusk());
}
