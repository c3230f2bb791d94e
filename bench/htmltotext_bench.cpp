// HTML-to-text throughput on realistic HTML mail (a reply chain with styles, tables, quotes and
// references), against Debian's html2text program on the same file, and over input sizes from
// 1 KiB to 4 MiB to show that the conversion time grows linearly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/vel_htmlparser.h"

extern char** environ;

namespace {

// Words of the generated mail. 12 of the 36 carry named, decimal or hexadecimal character
// references, so entity decoding is part of every conversion.
const std::vector<std::string> kWords = {
    "Ticket",        "Anfrage",      "Drucker",  "Kunde",        "Server",
    "Rechnung",      "bitte",        "danke",    "wir",          "haben",
    "Ihre",          "Fehler",       "gemeldet", "heute",        "morgen",
    "Termin",        "Update",       "Zugang",   "Passwort",     "Netzwerk",
    "Lizenz",        "Vertrag",      "erledigt", "offen",        "Gr&uuml;&szlig;e",
    "&Auml;nderung", "M&uuml;nchen", "&euro;",   "&ndash;",      "&#8222;Test&#8220;",
    "AT&amp;T",      "&lt;info&gt;", "&nbsp;",   "Stra&szlig;e", "&copy;",
    "&#x2122;",
};

// Builds a reply chain of quoted messages nested up to six blockquotes deep. Every choice comes
// from rng_, whose fixed seed makes each mail of a given size the same on every run.
class TMailWriter {
 public:
  std::string Make(size_t size) {
    out_ =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
        "<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=windows-1252\">\r\n<title>Re: Ticket #4711</title>\r\n<style type=\"text/css\">"
        "\r\nbody { font-family: Arial, sans-serif; font-size: 10pt; }\r\n"
        "blockquote { border-left: 2px solid #1010ff; margin: 0 0 0 5px; padding-left: 5px; }"
        "\r\n</style>\r\n</head>\r\n<body bgcolor=\"#ffffff\">\r\n";
    // Open blockquote levels. After each message, three times in four (rng_() % 4 != 0) the next
    // one goes a level deeper unless six are already open; otherwise every open level is closed at
    // once.
    int depth = 0;
    while (out_.size() < size) {
      Message();
      if (depth < 6 && rng_() % 4 != 0) {
        out_ +=
            "<blockquote type=\"cite\" style=\"padding-left:5px; border-left:#1010ff 2px "
            "solid\">\r\n";
        ++depth;
      } else {
        for (; depth > 0; --depth)
          out_ += "</blockquote>\r\n";
      }
    }
    // Messages are large; cut the last one short so that the mail has the size asked for.
    constexpr std::string_view kEnd = "</body>\r\n</html>\r\n";
    // Keeps everything up to the last '>' that still leaves room for kEnd, so the cut falls right
    // after a tag. Example: size 1024 and the 18 bytes of kEnd search from index 1005, and a last
    // '>' at 990 leaves 991 bytes, 1009 with kEnd.
    out_.resize(out_.rfind('>', size - kEnd.size() - 1) + 1);
    out_ += kEnd;
    // Pads with spaces to exactly size bytes, so the bytes processed and the complexity N equal
    // the size asked for; in the example above that is 15 spaces.
    out_.append(size - out_.size(), ' ');
    return std::move(out_);
  }

 private:
  // Appends 6 to 19 words (6 plus 0 to 13). For each word, one draw in twelve makes it bold, one a
  // link with a query string and one a styled span; the other nine in twelve stay plain.
  void Sentence() {
    const int n = 6 + rng_() % 14;
    for (int i = 0; i < n; ++i) {
      if (i) out_ += ' ';
      const std::string& w = kWords[rng_() % kWords.size()];
      switch (rng_() % 12) {
        case 0:
          out_ += "<b>" + w + "</b>";
          break;
        case 1:
          out_ += "<a href=\"https://support.example.com/tickets/" +
                  std::to_string(rng_() % 99999) + "?view=full&amp;lang=de\" target=\"_blank\">" +
                  w + "</a>";
          break;
        case 2:
          out_ += "<span style=\"color:#333333;font-size:10pt\">" + w + "</span>";
          break;
        default:
          out_ += w;
      }
    }
    out_ += ". ";
  }

  // Appends one quoted message: an attribution line, a greeting, 1 to 4 paragraphs of 1 to 5
  // sentences with a break after about one sentence in five, a three-row table one time in three,
  // a three-item list one time in three, and the signature.
  void Message() {
    out_ += "<div class=\"moz-cite-prefix\" style=\"font-family:Arial\">Am 12.03.2024 um 09:";
    out_ += std::to_string(10 + rng_() % 50);
    out_ += " schrieb Support &lt;support@example.com&gt;:<br>\r\n</div>\r\n";
    out_ += "<p style=\"margin:0cm\">Hallo Herr M&uuml;ller,</p>\r\n";
    const int paragraphs = 1 + rng_() % 4;
    for (int p = 0; p < paragraphs; ++p) {
      out_ += "<p class=\"MsoNormal\" style=\"margin:0cm;margin-bottom:.0001pt\">";
      const int sentences = 1 + rng_() % 5;
      for (int s = 0; s < sentences; ++s) {
        Sentence();
        if (rng_() % 5 == 0) out_ += "<br>\r\n";
      }
      out_ += "</p>\r\n";
    }
    if (rng_() % 3 == 0) {
      out_ += "<table border=\"0\" cellpadding=\"2\" cellspacing=\"0\" width=\"100%\">\r\n";
      for (int r = 0; r < 3; ++r) {
        out_ += "<tr><td width=\"30%\"><b>Feld " + std::to_string(r) + "</b></td><td>";
        Sentence();
        out_ += "</td></tr>\r\n";
      }
      out_ += "</table>\r\n";
    }
    if (rng_() % 3 == 0) {
      out_ += "<ul>\r\n";
      for (int i = 0; i < 3; ++i) {
        out_ += "<li>";
        Sentence();
        out_ += "</li>\r\n";
      }
      out_ += "</ul>\r\n";
    }
    out_ +=
        "<!-- signature -->\r\n<p>Mit freundlichen Gr&uuml;&szlig;en<br>\r\nMax Mustermann"
        "<br>\r\nIT-Service &amp; Support<br>\r\nTel. +49 89 1234-0</p>\r\n";
  }

  std::minstd_rand rng_{20240312};
  std::string out_;
};

// Builds each size once and keeps it for the rest of the process. Generation stays out of the
// timed loops, and the two 1 MiB benchmarks convert the very same mail.
const std::string& Mail(size_t size) {
  static std::map<size_t, std::string> mails;
  auto it = mails.find(size);
  if (it == mails.end()) it = mails.emplace(size, TMailWriter().Make(size)).first;
  return it->second;
}

void BM_HtmlToText(benchmark::State& state) {
  const std::string& html = Mail(static_cast<size_t>(state.range(0)));
  size_t textSize = 0;
  for (auto _ : state) {
    const std::string text = HtmlToText(html);
    textSize = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // An empty text, or one exactly as long as the input, is taken as no conversion at all and marks
  // the run as failed.
  if (textSize == 0 || textSize == html.size()) state.SkipWithError("mail was not converted");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
  state.SetComplexityN(static_cast<int64_t>(html.size()));
}
// Sizes step by a factor of 64. Complexity(oN) fits the three times against N, the input bytes set
// above.
BENCHMARK(BM_HtmlToText)->Arg(1 << 10)->Arg(64 << 10)->Arg(4 << 20)->Complexity(benchmark::oN);

constexpr size_t kMailSize = 1 << 20;

void BM_HtmlToText_Mail1MiB(benchmark::State& state) {
  const std::string& html = Mail(kMailSize);
  for (auto _ : state) {
    const std::string text = HtmlToText(html);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_HtmlToText_Mail1MiB)->Unit(benchmark::kMillisecond);

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

// CPU time of the calling thread only. HtmlToText is measured by its own processor time, which is
// comparable with the child's rusage.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Runs html2text on the file with its output going to /dev/null; the CPU seconds (user and
// system) it used, or a negative number when it could not run or failed.
double RunHtml2Text(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams of the child go to /dev/null, so its text costs no terminal or file
  // writing.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "html2text";
  std::string file = path;
  char* argv[] = {program.data(), file.data(), nullptr};
  pid_t pid = 0;
  // Searches PATH for html2text. A nonzero rc is treated as the program not being runnable.
  const int rc = posix_spawnp(&pid, "html2text", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and fills usage with that child's own user and system time.
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  // A signal or a nonzero exit counts as failure, so a broken run never enters the counters.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// html2text on the same 1 MiB mail, timed by wall clock as the benchmark and by the CPU time
// of the process. The counters compare it with HtmlToText on the same text: "ours_faster_x"
// by wall clock, "ours_faster_cpu_x" by CPU time (steadier on a busy machine).
void BM_Html2TextProgram_Mail1MiB(benchmark::State& state) {
  const std::string& html = Mail(kMailSize);
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("htmltotext_bench_" + std::to_string(getpid()) + ".html");
  {
    // Inside its own block, so the stream is flushed and closed before html2text opens the file.
    std::ofstream file(path, std::ios::binary);
    file.write(html.data(), static_cast<std::streamsize>(html.size()));
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration theirsWall{};
  double theirsCpu = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double cpu = RunHtml2Text(path.string());
    theirsWall += Clock::now() - start;
    // The first failure ends the loop. Its wall time was already added, but the early return below
    // sets no counters at all.
    if (cpu < 0) {
      state.SkipWithError("html2text is not installed or failed");
      break;
    }
    theirsCpu += cpu;
  }
  std::filesystem::remove(path);
  if (state.error_occurred() || state.iterations() == 0) return;

  // HtmlToText is timed outside the benchmark loop, whose iterations belong to html2text. It runs
  // 20 times, and the results are averaged below.
  constexpr int kOurRuns = 20;
  const auto start = Clock::now();
  const double startCpu = ThreadCpuSeconds();
  for (int i = 0; i < kOurRuns; ++i)
    benchmark::DoNotOptimize(HtmlToText(html).data());
  const double oursCpu = (ThreadCpuSeconds() - startCpu) / kOurRuns;
  const double oursWall = std::chrono::duration<double>(Clock::now() - start).count() / kOurRuns;
  const double runs = static_cast<double>(state.iterations());
  const double theirsWallPerRun = std::chrono::duration<double>(theirsWall).count() / runs;
  const double theirsCpuPerRun = theirsCpu / runs;
  constexpr double kMiB = 1 << 20;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
  // MiB per second from the wall time per run; e.g. 1 MiB in 0.25 s gives 4.
  state.counters["html2text_MiB_s"] = html.size() / theirsWallPerRun / kMiB;
  state.counters["HtmlToText_MiB_s"] = html.size() / oursWall / kMiB;
  // Above 1 when HtmlToText is faster; e.g. 0.25 s per html2text run against 0.02 s per HtmlToText
  // run gives 12.5.
  state.counters["ours_faster_x"] = theirsWallPerRun / oursWall;
  state.counters["ours_faster_cpu_x"] = theirsCpuPerRun / oursCpu;
}
// Five fixed iterations, since each one spawns a process. Real time is used because html2text's
// work is done in a child, whose CPU time is not this process's own.
BENCHMARK(BM_Html2TextProgram_Mail1MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
