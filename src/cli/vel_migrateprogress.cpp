#include "cli/vel_migrateprogress.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>

#include "text/vel_utils.h"

namespace {

std::string Padded(std::string_view text, size_t width, bool right) {
  const size_t length = Utf8Length(text);
  const std::string fill(length < width ? width - length : 0, ' ');
  return right ? fill + std::string(text) : std::string(text) + fill;
}

struct TPhaseTitle {
  const char* Banner;
  const char* Key;
  const char* Default;
};

// The rows the engine reports (its banner words, and the label phase's second pass), in run
// order.
constexpr TPhaseTitle kPhaseTitles[] = {
    {"user account", "TVelMigrate.PhaseUserAccount", "Benutzerkonten"},
    {"pop3 account", "TVelMigrate.PhasePop3Account", "POP3-Konten"},
    {"smtp account", "TVelMigrate.PhaseSmtpAccount", "SMTP-Konten"},
    {"label", "TVelMigrate.PhaseLabel", "Labels"},
    // The label phase's second pass, which links each label to its parent.
    {"label parent", "TVelMigrate.PhaseLabelParent", "Label-Hierarchie"},
    {"textblock", "TVelMigrate.PhaseTextblock", "Textbausteine"},
    {"signature", "TVelMigrate.PhaseSignature", "Signaturen"},
    {"ticket", "TVelMigrate.PhaseTicket", "Tickets"},
};

size_t PhaseTitleWidth() {
  size_t width = 0;
  for (const TPhaseTitle& t : kPhaseTitles)
    width = std::max(width, Utf8Length(MigrateText(t.Key, t.Default)));
  return width;
}

}  // namespace

std::string PhaseTitle(std::string_view name) {
  for (const TPhaseTitle& t : kPhaseTitles)
    if (name == t.Banner) return MigrateText(t.Key, t.Default);
  return Cp1252ToUtf8(name);
}

std::string FormatDuration(std::chrono::milliseconds duration) {
  const long long ms = std::max<long long>(0, duration.count());
  char buffer[32];
  if (ms < 1000) {
    std::snprintf(buffer, sizeof buffer, "%lld ms", ms);
  } else if (ms < 60000) {
    std::snprintf(buffer, sizeof buffer, "%lld.%lld s", ms / 1000, ms % 1000 / 100);
  } else {
    const long long s = ms / 1000;
    if (s < 3600)
      std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    else
      std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  }
  return buffer;
}

std::string FormatProgressLine(std::string_view phase, int percent, std::string_view status,
                               std::chrono::milliseconds elapsed, size_t width) {
  constexpr int kBar = 20;
  percent = std::clamp(percent, 0, 100);
  const int filled = percent * kBar / 100;
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "%3d%%", percent);
  const long long s = std::max<long long>(0, elapsed.count()) / 1000;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02lld:%02lld", s / 60, s % 60);
  const std::string head = Padded(phase, PhaseTitleWidth(), false) + "  [" +
                           std::string(filled, '#') + std::string(kBar - filled, '.') + "] " +
                           numbers + "  ";
  const std::string tail = std::string("  ") + clock;
  const size_t fixed = Utf8Length(head) + Utf8Length(tail);
  std::string shown(status);
  if (fixed + Utf8Length(shown) > width) {
    const size_t room = width > fixed ? width - fixed : 0;
    shown = room > 3 ? Utf8Prefix(shown, room - 3) + "..." : Utf8Prefix(shown, room);
  }
  return Utf8Prefix(head + shown + tail, width);
}

std::string FormatPhaseLine(const TVelPhaseStats& phase) {
  return MigrateFormat("TVelMigrate.PhaseLine",
                       "%s: %d bearbeitet, %d erfolgreich, %d fehlgeschlagen (%s)",
                       {PhaseTitle(phase.Name), phase.Handled, phase.Succeeded, phase.Failed,
                        FormatDuration(phase.Duration)});
}

std::string FormatSummaryTable(const std::vector<TVelPhaseStats>& phases) {
  const std::vector<std::string> titles = {
      MigrateText("TVelMigrate.SummaryPhase", "Phase"),
      MigrateText("TVelMigrate.SummaryHandled", "Bearbeitet"),
      MigrateText("TVelMigrate.SummarySucceeded", "Erfolgreich"),
      MigrateText("TVelMigrate.SummaryFailed", "Fehlgeschlagen"),
      MigrateText("TVelMigrate.SummaryDuration", "Dauer")};
  std::vector<std::vector<std::string>> rows;
  TVelPhaseStats total;
  total.Name = MigrateText("TVelMigrate.SummaryTotal", "gesamt");
  for (const TVelPhaseStats& p : phases) {
    rows.push_back({PhaseTitle(p.Name), std::to_string(p.Handled), std::to_string(p.Succeeded),
                    std::to_string(p.Failed), FormatDuration(p.Duration)});
    total.Handled += p.Handled;
    total.Succeeded += p.Succeeded;
    total.Failed += p.Failed;
    total.Duration += p.Duration;
  }
  rows.push_back({total.Name, std::to_string(total.Handled), std::to_string(total.Succeeded),
                  std::to_string(total.Failed), FormatDuration(total.Duration)});
  std::vector<size_t> widths;
  for (const auto& t : titles)
    widths.push_back(Utf8Length(t));
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], Utf8Length(row[c]));
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) text += "  ";
      text += Padded(cells[c], widths[c], c > 0);
    }
    return text + "\n";
  };
  std::string table = line(titles);
  size_t ruleWidth = 0;
  for (size_t w : widths)
    ruleWidth += w;
  const std::string rule(ruleWidth + 2 * (widths.size() - 1), '-');
  table += rule + "\n";
  for (size_t r = 0; r + 1 < rows.size(); ++r)
    table += line(rows[r]);
  table += rule + "\n";
  table += line(rows.back());
  return table;
}

size_t TVelProgressView::Width() const {
  winsize size{};
  if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col - 1;
  return 79;
}

void TVelProgressView::ClearLine() {
  if (!lineShown_) return;
  std::fputs("\r\x1b[K", out_);
  lineShown_ = false;
}

void TVelProgressView::PrintPhases(const std::vector<TVelPhaseStats>& phases, size_t finished) {
  for (; printed_ < finished && printed_ < phases.size(); ++printed_) {
    ClearLine();
    std::fprintf(out_, "%s\n", FormatPhaseLine(phases[printed_]).c_str());
  }
}

void TVelProgressView::Update(const TVelConvertThread& thread, bool stopRequested) {
  const std::vector<TVelPhaseStats> phases = thread.GetPhaseStats();
  // Every phase but the last has ended.
  PrintPhases(phases, phases.empty() ? 0 : phases.size() - 1);
  if (stopRequested) NoteStop();
  if (live_) {
    const std::string line = FormatProgressLine(
        phases.empty() ? MigrateText("TVelMigrate.PhaseStart", "Start")
                       : PhaseTitle(phases.back().Name),
        thread.GetProgress(), Cp1252ToUtf8(thread.GetStatus()), thread.RunDuration(), Width());
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    lineShown_ = true;
  }
  std::fflush(out_);
}

void TVelProgressView::NoteStop() {
  if (stopNoted_) return;
  stopNoted_ = true;
  ClearLine();
  std::fprintf(out_, "%s\n",
               MigrateText("TVelMigrate.StopRequested",
                           "Anhalten angefordert: die Migration endet nach dem laufenden "
                           "Datensatz (ein weiteres Strg+C beendet sofort).")
                   .c_str());
}

void TVelProgressView::Finish(const std::vector<TVelPhaseStats>& phases, bool stopRequested) {
  ClearLine();
  if (stopRequested) NoteStop();
  PrintPhases(phases, phases.size());
  std::fflush(out_);
}
