/*
 * Defines the single RunState object shared by the whole program.
 */
#include "base/run_state.h"

RunState run_state;
