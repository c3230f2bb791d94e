/*
 * Formats what the migration command line shows: phase titles, durations, clocks, byte sizes, the
 * live progress line, one line per finished phase and the summary table. TVelProgressView ties
 * these together. Update polls the convert thread, prints each finished phase once (printed_
 * counts them) and the stop note once (stopNoted_), and redraws the live line in place. ClearLine
 * erases that live line before any plain output, so the two never share a row. Finish prints
 * whatever is still unshown after the run.
 */
#include "cli/vel_migrateprogress.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "text/vel_utils.h"

namespace {

// Maps a banner word from the engine to a translation key and its default text.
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

// Measured in code points of the loaded language's titles, so the padded phase name keeps the bar
// in the same column from phase to phase.
size_t PhaseTitleWidth() {
  size_t width = 0;
  for (const TPhaseTitle& t : kPhaseTitles)
    width = std::max(width, Utf8Length(MigrateText(t.Key, t.Default)));
  return width;
}

// A column of the summary: its heading in a real run and in a dry run (none: not shown there),
// and its figure of a row; none shows as "-".
struct TSummaryColumn {
  const char* Key;
  const char* Default;
  const char* DryKey;
  const char* DryDefault;
  // Returns the figure of a row; nullopt is shown as "-" and is left out of the column's total.
  std::optional<int32_t> (*Value)(const TVelPhaseStats&);
};

const TSummaryColumn kSummaryColumns[] = {
    {"TVelMigrate.SummarySource", "Quelle", "TVelMigrate.SummarySource", "Quelle",
     [](const TVelPhaseStats& p) {
       // A negative Total means the source count is unknown.
       return p.Total < 0 ? std::nullopt : std::optional<int32_t>(p.Total);
     }},
    // A record a stop cut short is not migrated yet: the next run of the journal finishes it.
    {"TVelMigrate.SummaryMigrated", "Migriert", "TVelMigrate.SummaryWouldCreate", "Würde anlegen",
     [](const TVelPhaseStats& p) { return std::optional<int32_t>(p.Succeeded - p.Unfinished); }},
    {"TVelMigrate.SummaryEarlier", "Früher", nullptr, nullptr,
     [](const TVelPhaseStats& p) { return std::optional<int32_t>(p.Skipped); }},
    {"TVelMigrate.SummaryFailed", "Fehlgeschlagen", "TVelMigrate.SummaryWouldFail",
     "Würde fehlschlagen",
     [](const TVelPhaseStats& p) { return std::optional<int32_t>(p.Failed); }},
    {"TVelMigrate.SummaryInDoubt", "Ungewiss", nullptr, nullptr,
     [](const TVelPhaseStats& p) { return std::optional<int32_t>(p.InDoubt); }},
    {"TVelMigrate.SummaryRemaining", "Offen", nullptr, nullptr,
     [](const TVelPhaseStats& p) {
       // Remaining is shown only when the source count is known.
       return p.Total < 0 ? std::nullopt : std::optional<int32_t>(p.Remaining());
     }},
};

std::string Cell(std::optional<int32_t> value) {
  return value ? std::to_string(*value) : "-";
}

}  // namespace

std::string PhaseTitle(std::string_view name) {
  for (const TPhaseTitle& t : kPhaseTitles)
    if (name == t.Banner) return MigrateText(t.Key, t.Default);
  // An unknown name is converted from Windows-1252 to UTF-8 and shown as it is.
  return Cp1252ToUtf8(name);
}

size_t PhaseRank(std::string_view name) {
  const auto it = std::find_if(std::begin(kPhaseTitles), std::end(kPhaseTitles),
                               [name](const TPhaseTitle& t) { return name == t.Banner; });
  // An unknown name gets the table's size, 8, so it sorts after "ticket" (7).
  return static_cast<size_t>(it - std::begin(kPhaseTitles));
}

std::string FormatDuration(std::chrono::milliseconds duration) {
  // Negative durations are shown as zero.
  const long long ms = std::max<long long>(0, duration.count());
  char buffer[32];
  if (ms < 1000) {
    std::snprintf(buffer, sizeof buffer, "%lld ms", ms);
  } else if (ms < 60000) {
    // Tenths are truncated: 12345 ms gives "12.3 s".
    std::snprintf(buffer, sizeof buffer, "%lld.%lld s", ms / 1000, ms % 1000 / 100);
  } else {
    // 125000 ms gives "2:05", and 3723000 ms gives "1:02:03".
    const long long s = ms / 1000;
    if (s < 3600)
      std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    else
      std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  }
  return buffer;
}

std::string FormatClock(std::chrono::milliseconds duration) {
  // Minutes are zero-padded below an hour: 72 s gives "01:12".
  const long long s = std::max<long long>(0, duration.count()) / 1000;
  char clock[32];
  if (s < 3600)
    std::snprintf(clock, sizeof clock, "%02lld:%02lld", s / 60, s % 60);
  else
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return clock;
}

std::string FormatBytes(int64_t bytes) {
  const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  // Negative sizes are shown as "0 B".
  if (bytes < 1024) return std::to_string(std::max<int64_t>(0, bytes)) + " B";
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Divides once for KiB, then again while the value is at least 1024, stopping at TiB: 1536 gives
  // "1.5 KiB".
  for (value /= 1024; value >= 1024 && unit + 1 < std::size(units); value /= 1024)
    ++unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string FormatProgressLine(std::string_view phase, int percent, const TVelLiveFigures& figures,
                               std::string_view status, std::chrono::milliseconds elapsed,
                               size_t width) {
  constexpr int kBar = 20;
  // A status with less room than this is left out rather than cut to a stump.
  constexpr size_t kStatusMin = 12;
  percent = std::clamp(percent, 0, 100);
  // With kBar at 20, 35% fills 7 cells and leaves 13 dots.
  const int filled = percent * kBar / 100;
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "%3d%%", percent);
  std::string head = PadText(phase, PhaseTitleWidth(), false) + "  [" + std::string(filled, '#') +
                     std::string(kBar - filled, '.') + "] " + numbers;
  // With an unknown Total, only Done is shown, and only once it is above zero.
  if (figures.Total >= 0)
    head += "  " + std::to_string(figures.Done) + "/" + std::to_string(figures.Total);
  else if (figures.Done > 0)
    head += "  " + std::to_string(figures.Done);
  // What gives way when the line is too wide, first the status, then the rate, then the time
  // left; the elapsed time stays at the end.
  std::string rate, left;
  if (figures.ItemsPerSecond)
    rate = "  " + MigrateFormat("TVelMigrate.LiveRate", "%s Objekte/s",
                                {FormatRate(*figures.ItemsPerSecond)});
  if (figures.Left)
    left = "  " + MigrateFormat("TVelMigrate.LiveLeft", "noch %s", {FormatClock(*figures.Left)});
  const std::string tail = "  " + FormatClock(elapsed);
  // The extra 2 is the gap before a status.
  const auto fixed = [&] { return Utf8Length(head + rate + left + tail) + 2; };
  std::string shown(status);
  if (fixed() + Utf8Length(shown) > width) {
    // With width 79 and fixed 60, room is 19, so the status becomes 16 code points plus "...".
    // Below 12 it is dropped.
    const size_t room = width > fixed() ? width - fixed() : 0;
    shown = room >= kStatusMin ? Utf8Prefix(shown, room - 3) + "..." : std::string();
  }
  if (shown.empty()) {
    // Without a status the 2-character gap is not needed. The rate goes first, then the time left,
    // and the elapsed time is kept.
    if (fixed() - 2 > width) rate.clear();
    if (fixed() - 2 > width) left.clear();
    return Utf8Prefix(head + rate + left + tail, width);
  }
  return Utf8Prefix(head + rate + left + "  " + shown + tail, width);
}

std::string FormatPhaseLine(const TVelPhaseStats& phase) {
  // The longer form, with the records an earlier run migrated, is used only when Skipped is above
  // zero.
  if (phase.Skipped > 0)
    return MigrateFormat("TVelMigrate.PhaseLineWithEarlier",
                         "%s: %d bearbeitet, %d erfolgreich, %d fehlgeschlagen, %d früher "
                         "migriert (%s)",
                         {PhaseTitle(phase.Name), phase.Handled, phase.Succeeded, phase.Failed,
                          phase.Skipped, FormatDuration(phase.Duration)});
  return MigrateFormat("TVelMigrate.PhaseLine",
                       "%s: %d bearbeitet, %d erfolgreich, %d fehlgeschlagen (%s)",
                       {PhaseTitle(phase.Name), phase.Handled, phase.Succeeded, phase.Failed,
                        FormatDuration(phase.Duration)});
}

std::string FormatSummaryTable(const std::vector<TVelPhaseStats>& phases, bool dryRun) {
  std::vector<const TSummaryColumn*> columns;
  std::vector<std::string> titles = {MigrateText("TVelMigrate.SummaryPhase", "Phase")};
  for (const TSummaryColumn& c : kSummaryColumns) {
    // A dry run drops each column that has no dry heading: earlier, in doubt and remaining.
    if (dryRun && !c.DryKey) continue;
    columns.push_back(&c);
    titles.push_back(dryRun ? MigrateText(c.DryKey, c.DryDefault) : MigrateText(c.Key, c.Default));
  }
  titles.push_back(MigrateText("TVelMigrate.SummaryDuration", "Dauer"));

  std::vector<std::vector<std::string>> rows;
  // Each total starts unknown and adds only known figures.
  std::vector<std::optional<int32_t>> totals(columns.size());
  std::chrono::milliseconds duration{0};
  for (const TVelPhaseStats& p : phases) {
    std::vector<std::string> row = {PhaseTitle(p.Name)};
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::optional<int32_t> value = columns[c]->Value(p);
      row.push_back(Cell(value));
      if (value) totals[c] = totals[c].value_or(0) + *value;
    }
    row.push_back(FormatDuration(p.Duration));
    rows.push_back(std::move(row));
    duration += p.Duration;
  }
  std::vector<std::string> total = {MigrateText("TVelMigrate.SummaryTotal", "gesamt")};
  for (const std::optional<int32_t>& value : totals)
    total.push_back(Cell(value.value_or(0)));
  total.push_back(FormatDuration(duration));
  rows.push_back(std::move(total));
  return FormatTable(titles, rows, true);
}

size_t TVelProgressView::Width() const {
  winsize size{};
  // Uses one column less than the terminal's width when it is over 20 columns. Otherwise, for
  // example when out_ is no terminal, it uses 79.
  if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col - 1;
  return 79;
}

void TVelProgressView::ClearLine() {
  if (!lineShown_) return;
  // A carriage return and an erase to the end of the line remove the live line.
  std::fputs("\r\x1b[K", out_);
  lineShown_ = false;
}

void TVelProgressView::PrintPhases(const std::vector<TVelPhaseStats>& phases, size_t finished) {
  // printed_ carries over between calls, so each phase is printed once and never beyond the rows
  // given.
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
    // Before the first phase, default statistics stand in for the current row.
    const TVelPhaseStats current = phases.empty() ? TVelPhaseStats{} : phases.back();
    const TVelLiveFigures figures =
        pace_.Update(std::chrono::steady_clock::now(), thread.CreatedCount(), phases.size(),
                     current.Handled + current.Skipped, current.Total);
    const std::string line = FormatProgressLine(
        phases.empty() ? MigrateText("TVelMigrate.PhaseStart", "Start") : PhaseTitle(current.Name),
        thread.GetProgress(), figures, Cp1252ToUtf8(thread.GetStatus()), thread.RunDuration(),
        Width());
    // The erase after the text removes what is left of a longer earlier line.
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    lineShown_ = true;
  }
  std::fflush(out_);
}

void TVelProgressView::NoteStop() {
  // Only the first stop request prints the note.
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
  // The live line is cleared first, so the stop note and the remaining phases, the last one
  // included, start on a clean row.
  ClearLine();
  if (stopRequested) NoteStop();
  PrintPhases(phases, phases.size());
  std::fflush(out_);
}
