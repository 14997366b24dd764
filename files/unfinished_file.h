#pragma once
// Removes the temporary files of the save under way (saves.cpp), so that
// only the old target is left. Each save sets it as the cleanup of every
// ending of the program (set_ending_cleanup in terminal/process.h): the
// real hosts run it in their signal handlers too, so it is safe there (a
// flag test, unlinkat and close).
void remove_unfinished_file();
