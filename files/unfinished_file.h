#pragma once
// The temporary file of the save under way (files.cpp), for the real host's
// signal handlers: a signal that ends the program in the middle of a save
// removes it, so that only the old target is left. Safe in a signal
// handler (a flag test and unlink).
void remove_unfinished_file();
