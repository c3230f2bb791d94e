// What tickora-migrate prints about a run: the live line on a terminal, one plain line per
// finished phase, and the summary table. Texts in and out are UTF-8.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/vel_migratetext.h"
#include "engine/vel_convertthread.h"

// "450 ms" below a second, "12.3 s" below a minute, else "m:ss" or "h:mm:ss".
std::string FormatDuration(std::chrono::milliseconds duration);

// "label  [#######.............]  35%  <status>  00:12", at most width characters (code
// points): the status is shortened first, then the rest is cut. The phase is padded to the
// width of the longest known phase title, so that the bar stays in place from phase to phase.
std::string FormatProgressLine(std::string_view phase, int percent, std::string_view status,
                               std::chrono::milliseconds elapsed, size_t width);

// The title of a phase in the loaded language, from its banner word (Windows-1252, as the engine
// names it); a name that is no known banner word is shown as it is.
std::string PhaseTitle(std::string_view name);

// "label: 14 handled, 13 succeeded, 1 failed (0.3 s)", in the loaded language.
std::string FormatPhaseLine(const TVelPhaseStats& phase);

// One row per row of the engine's statistics, as many as it gives, and a total row, columns
// aligned, each line ended by "\n".
std::string FormatSummaryTable(const std::vector<TVelPhaseStats>& phases);

// Shows a running migration: on a terminal a live line redrawn in place, elsewhere nothing but
// the line of each finished phase.
class TVelProgressView {
 public:
  TVelProgressView(std::FILE* out, bool live) : out_(out), live_(live) {}

  // Prints the phases finished since the last call, a note on the first stop request, and the
  // live line.
  void Update(const TVelConvertThread& thread, bool stopRequested);
  // Clears the live line and prints the stop note and the phases not shown yet.
  void Finish(const std::vector<TVelPhaseStats>& phases, bool stopRequested);

 private:
  void ClearLine();
  void NoteStop();
  void PrintPhases(const std::vector<TVelPhaseStats>& phases, size_t finished);
  size_t Width() const;

  std::FILE* out_;
  bool live_;
  size_t printed_ = 0;
  bool lineShown_ = false;
  bool stopNoted_ = false;
};
