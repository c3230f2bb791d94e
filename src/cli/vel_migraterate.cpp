/*
 * Keeps per-second rates over a sliding window of timestamped cumulative counts and turns them
 * into the live line's figures. TVelRateMeter keeps (time, count) pairs and drops those older than
 * its window but keeps one anchor sample. Its rate is the count difference from the oldest sample
 * to the newest, divided by their time span. On each poll TVelLivePace feeds one meter with
 * created objects and one with done records, restarts the record meter when the row index changes,
 * and derives the time left from the record rate.
 */
#include "cli/vel_migraterate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void TVelRateMeter::Add(TClock::time_point at, int64_t count) {
  samples_.emplace_back(at, count);
  // The loop tests the second sample, so the front goes only once its successor is also outside
  // the window; the front therefore stays at or just before the window's start. Example with a
  // 5000 ms window and samples at 0, 2000 and 7000 ms: the cutoff is 2000, so 0 is dropped and the
  // span stays 5000 ms.
  while (samples_.size() > 1 && samples_[1].first <= at - window_)
    samples_.pop_front();
}

std::chrono::milliseconds TVelRateMeter::Span() const {
  // One or no sample has no span; zero here makes PerSecond return nothing.
  if (samples_.size() < 2) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(samples_.back().first -
                                                               samples_.front().first);
}

std::optional<double> TVelRateMeter::PerSecond(std::chrono::milliseconds minSpan) const {
  const std::chrono::milliseconds span = Span();
  // A zero span also covers samples with equal timestamps, so the division below never divides by
  // zero.
  if (span.count() <= 0 || span < minSpan) return std::nullopt;
  const double seconds = static_cast<double>(span.count()) / 1000.0;
  // Example: counts 100 and 160, 3000 ms apart, give 60 / 3.0 = 20 per second.
  return static_cast<double>(samples_.back().second - samples_.front().second) / seconds;
}

TVelLiveFigures TVelLivePace::Update(TVelRateMeter::TClock::time_point now, int64_t created,
                                     size_t row, int32_t done, int32_t total) {
  // A rate over a second says little yet; a time left wants a few seconds of its phase.
  constexpr std::chrono::milliseconds kRateAfter{1000};
  constexpr std::chrono::milliseconds kLeftAfter{3000};
  // Only the record meter restarts: done counts belong to one row, while items_ keeps measuring
  // across rows.
  if (row_ != row) {
    records_.Reset();
    row_ = row;
  }
  items_.Add(now, created);
  records_.Add(now, done);
  TVelLiveFigures figures;
  figures.Done = done;
  figures.Total = total;
  figures.ItemsPerSecond = items_.PerSecond(kRateAfter);
  const std::optional<double> records = records_.PerSecond(kLeftAfter);
  // An unknown total of -1 fails total >= done, so no time left is given then.
  if (records && *records > 0 && total >= done) {
    // Example: total 1000, done 400, 20 records per second gives 30 s, stored as 30000 ms.
    const double seconds = static_cast<double>(total - done) / *records;
    figures.Left = std::chrono::milliseconds(std::llround(seconds * 1000.0));
  }
  return figures;
}

std::string FormatRate(double perSecond) {
  char text[32];
  // 9.95 is where "%.1f" would round up to "10.0", so from there the rate is shown whole: 9.94
  // gives "9.9", 9.95 gives "10". Negative rates are clamped to 0.0.
  if (perSecond < 9.95)
    std::snprintf(text, sizeof text, "%.1f", std::max(0.0, perSecond));
  else
    std::snprintf(text, sizeof text, "%.0f", perSecond);
  return text;
}
