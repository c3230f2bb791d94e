// Feeds arbitrary bytes to the reader of a journal's marks file, as a power loss, a broken disk
// or another program may leave it. The reader either refuses the file or returns marks; every
// mark it returns must be written back and read again unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/vel_journal.h"
#include "engine/vel_journalmarks.h"

namespace {

const std::string& FileOfThisProcess(const char* what) {
  static const std::string input = "/tmp/journalmarks_fuzz_" + std::to_string(::getpid()) + "-in";
  static const std::string output = "/tmp/journalmarks_fuzz_" + std::to_string(::getpid()) + "-out";
  static const bool removedAtExit = [] {
    std::atexit([] {
      std::remove(input.c_str());
      std::remove(output.c_str());
    });
    return true;
  }();
  (void)removedAtExit;
  return std::string(what) == "input" ? input : output;
}

bool Same(const TVelStepMark& a, const TVelStepMark& b) {
  return a.Sequence == b.Sequence && a.State == b.State && a.Doubt == b.Doubt && a.Run == b.Run &&
         a.Key == b.Key && a.Result == b.Result && a.Phase == b.Phase && a.Step == b.Step &&
         a.Value == b.Value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& input = FileOfThisProcess("input");
  const std::string& output = FileOfThisProcess("output");
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<TVelStepMark> marks;
  try {
    marks = TVelJournalMarks::Read(input);
  } catch (const EVelJournalError&) {
    return 0;
  }
  for (size_t i = 1; i < marks.size(); ++i)
    if (marks[i - 1].Sequence > marks[i].Sequence) std::abort();
  {
    TVelJournalMarks again(output);
    for (size_t i = 0; i < marks.size(); ++i) {
      if (!TVelJournalMarks::Fits(marks[i])) std::abort();
      again.Write(static_cast<uint32_t>(i), marks[i]);
    }
  }
  const std::vector<TVelStepMark> back = TVelJournalMarks::Read(output);
  if (back.size() != marks.size()) std::abort();
  for (size_t i = 0; i < marks.size(); ++i)
    if (!Same(back[i], marks[i])) std::abort();
  return 0;
}
