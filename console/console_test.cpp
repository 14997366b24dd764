#include "console/console.h"

#include <gtest/gtest.h>

#include "hosts/scripted/scripted_host.h"

namespace {

// Nine bytes are compared, never the tenth: "Transcrip" and any last byte
// is the driver, "Transcrib" is not.
TEST(ConsoleTest, TranscriptDriverSignature) {
  const std::pair<const char*, bool> rows[] = {
      {"Transcript", true}, {"TranscripX", true}, {"Transcrip", true},
      {"Transcrib", false}, {"transcrip", false}, {"", false},
  };
  for (const auto& [signature, present] : rows) {
    reset_scripted_host();
    set_transcript_signature(signature);
    EXPECT_EQ(transcript_driver_present(), present) << signature;
    EXPECT_TRUE(captured_console().empty());  // The test only reads.
  }
}

}  // namespace
