// The words of the finished page for how a run ended: completed, completed with records that
// failed or may exist twice, stopped with Cancel, failed; a run that can be continued says so.
#pragma once

#include <string>
#include <vector>

#include "engine/vel_convertmonitor.h"

enum class TVelRunEnd { None, Completed, Stopped, Failed };

struct TVelFinishedText {
  // The designed title and text say it all: the run took over everything.
  bool Designed = false;
  std::string Title;
  std::string Text;
  // The picture of success, only for a run that took over everything.
  bool Tick = false;
};

// In the current language; error: the message that ended a failed run.
TVelFinishedText FinishedText(TVelRunEnd end, const std::vector<TVelPhaseStats>& phases,
                              const std::string& error);
