// What tickora-migrate prints about a run: the live line on a terminal, one plain line per
// finished phase, and the summary table. Texts in and out are UTF-8.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/vel_migraterate.h"
#include "cli/vel_migratetext.h"
#include "engine/vel_convertthread.h"

// "450 ms" below a second, "12.3 s" below a minute, else "m:ss" or "h:mm:ss".
std::string FormatDuration(std::chrono::milliseconds duration);
// "01:12" below an hour, else "1:02:03".
std::string FormatClock(std::chrono::milliseconds duration);
// "512 B", "1.5 KiB", "12.0 MiB", "1.2 GiB".
std::string FormatBytes(int64_t bytes);

// "label  [#######.............]  35%  140/400  12 items/s  00:31 left  <status>  00:12", at
// most width characters (code points): the status is shortened first, then the rest is cut. The
// phase is padded to the width of the longest known phase title, so that the bar stays in place
// from phase to phase; the rate and the time left are shown once known.
std::string FormatProgressLine(std::string_view phase, int percent, const TVelLiveFigures& figures,
                               std::string_view status, std::chrono::milliseconds elapsed,
                               size_t width);

// The title of a phase in the loaded language, from its banner word (Windows-1252, as the engine
// names it); a name that is no known banner word is shown as it is.
std::string PhaseTitle(std::string_view name);
// The place of a row in run order, for sorting rows that come in another order (the journal's);
// unknown names after the known ones.
size_t PhaseRank(std::string_view name);

// "label: 14 handled, 13 succeeded, 1 failed (0.3 s)", with the records an earlier run migrated
// when there are any, in the loaded language.
std::string FormatPhaseLine(const TVelPhaseStats& phase);

// One row per row of the engine's statistics, as many as it gives, and a total row, columns
// aligned, each line ended by "\n": per row the records in the source, migrated by this run,
// migrated earlier, failed, in doubt and remaining, and the duration. For a dry run: the records
// in the source, those that would be created and those that would fail.
std::string FormatSummaryTable(const std::vector<TVelPhaseStats>& phases, bool dryRun = false);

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
  TVelLivePace pace_;
  size_t printed_ = 0;
  bool lineShown_ = false;
  bool stopNoted_ = false;
};
