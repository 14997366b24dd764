// The files part of a POSIX host: a file saved into a disk image is in the
// user's own image already, where the emulator finds it.
#include "files/files.h"

void saved_into_image(std::string_view, std::string_view) {}
