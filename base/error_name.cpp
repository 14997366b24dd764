/*
 * Turns an errno value into printable text, symbolic where glibc knows it.
 */
#include "base/error_name.h"

#include <string.h>

std::string error_name(int error) {
#if defined(__GLIBC__)
  if (const char* name = ::strerrorname_np(error)) return name;
#endif
  return "errno " + std::to_string(error);
}
