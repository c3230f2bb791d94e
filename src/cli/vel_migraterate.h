// The pace of a running migration for the live line: objects created per second and the time
// the current phase still needs, both from the last few seconds, so that a slow start, a burst
// of records an earlier run already migrated, or a slower phase do not distort them for long.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

// A count per second over a sliding window of samples.
class TVelRateMeter {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TVelRateMeter(std::chrono::milliseconds window) : window_(window) {}

  // The count at time at; samples older than the window are dropped, except the newest of them,
  // which the rate starts from.
  void Add(TClock::time_point at, int64_t count);
  void Reset() { samples_.clear(); }
  // The time the samples span.
  std::chrono::milliseconds Span() const;
  // The rate once the samples span at least minSpan; none before.
  std::optional<double> PerSecond(std::chrono::milliseconds minSpan) const;

 private:
  std::chrono::milliseconds window_;
  std::deque<std::pair<TClock::time_point, int64_t>> samples_;
};

// What the live line shows beside the bar.
struct TVelLiveFigures {
  // Records of the current row done (handled now or by an earlier run) and in the source; Total
  // -1 while unknown.
  int32_t Done = 0;
  int32_t Total = -1;
  // Objects created per second; none until a second has passed.
  std::optional<double> ItemsPerSecond;
  // The time the current row still needs; none until a few seconds of it have passed.
  std::optional<std::chrono::milliseconds> Left;
};

// Turns what the run reports, polled now and then, into the live line's figures.
class TVelLivePace {
 public:
  // row: the index of the current row, so that a new phase starts its own estimate.
  TVelLiveFigures Update(TVelRateMeter::TClock::time_point now, int64_t created, size_t row,
                         int32_t done, int32_t total);

 private:
  static constexpr std::chrono::milliseconds kWindow{5000};
  TVelRateMeter items_{kWindow};
  TVelRateMeter records_{kWindow};
  std::optional<size_t> row_;
};

// "0.5" below ten, else "12", as the live line shows a rate.
std::string FormatRate(double perSecond);
