#pragma once
// Both hosts keep the command line here for argument_count/argument_text.
void keep_arguments(int argc, char** argv);
