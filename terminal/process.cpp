// The part of the process seam that every host shares: the command line it
// was given, and the cleanup that each of its endings runs.
#include "terminal/process.h"

#include <atomic>

namespace {

int kept_count = 0;
char** kept_words = nullptr;
// Read in signal handlers, where only a lock-free atomic is safe.
std::atomic<EndingCleanup> ending_cleanup{nullptr};
static_assert(std::atomic<EndingCleanup>::is_always_lock_free);

}  // namespace

void keep_command_line(int argc, char** argv) {
  kept_count = argc;
  kept_words = argv;
}

int command_line_count() { return kept_count; }

const char* command_line_word(int index) {
  return index >= 0 && index < kept_count ? kept_words[index] : nullptr;
}

void set_ending_cleanup(EndingCleanup cleanup) { ending_cleanup.store(cleanup); }

void run_ending_cleanup() {
  if (EndingCleanup cleanup = ending_cleanup.load()) cleanup();
}
