#pragma once
// The name of a system error for the lines that say why something failed.
#include <string>

// "EMFILE" for EMFILE, where the C library knows the names; else "errno 24".
std::string error_name(int error);
