/*
 * Runs a migration from the command line: tests the source and target connections, opens the
 * journal, starts the conversion thread, shows progress while it works, then prints the summary,
 * the log's place and the report. The main thread waits in THostQueue::RunPending, which both
 * executes work the worker hands over through Synchronize and returns every 100 ms so the progress
 * view can redraw. The end handler runs there and fills the outcome that RunMigrate then prints
 * and writes. TTickThread keeps the client manager ticking throughout. SayLastWords is the path
 * for an immediate end: it starts from the report file's last remembered state and the
 * still-running thread.
 */
#include "cli/vel_migraterun.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "cli/vel_migratedryrun.h"
#include "cli/vel_migratefiles.h"
#include "cli/vel_migratehints.h"
#include "cli/vel_migratejournal.h"
#include "cli/vel_migratepassword.h"
#include "cli/vel_migrateprogress.h"
#include "cli/vel_migratereport.h"
#include "cli/vel_migratestop.h"
#include "cli/vel_migratetext.h"
#include "engine/vel_checkmnlogin.h"
#include "engine/vel_checkzrklogin.h"
#include "engine/vel_convertthread.h"
#include "engine/vel_journal.h"
#include "engine/vel_trustsettings.h"
#include "localisation/vel_lang.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"

namespace {

// Runs the end handler on the main thread, as the engine's Synchronize expects: the worker
// hands the work over and waits until it has run.
class THostQueue {
 public:
  // Called on the worker thread; blocks until the main thread has run work.
  void Run(const std::function<void()>& work) {
    std::unique_lock lock(lock_);
    // Storing a pointer to the caller's function is enough because this call does not return
    // before the work has run.
    work_ = &work;
    changed_.notify_all();
    changed_.wait(lock, [this] { return done_; });
    // Reset so that the next Run waits for its own completion.
    done_ = false;
    // An exception thrown by the work on the main thread is rethrown here on the worker; exchange
    // clears it for the next call.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

  // True when work arrived within the timeout and has run.
  bool RunPending(std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    // Returns false on timeout without work, so the caller can redraw progress and wait again.
    if (!changed_.wait_for(lock, timeout, [this] { return work_ != nullptr; })) return false;
    const std::function<void()>* work = std::exchange(work_, nullptr);
    // The lock is not held while the work runs.
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*work)();
    } catch (...) {
      // Any exception is caught so it can be handed back to the waiting worker instead of leaving
      // the main thread.
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    // done_ is set under the lock before the notification, so Run's predicate sees it when it
    // wakes.
    done_ = true;
    changed_.notify_all();
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  const std::function<void()>* work_ = nullptr;
  bool done_ = false;
  std::exception_ptr failure_;
};

// The client manager's housekeeping every 250 ms, for the length of the run.
class TTickThread {
 public:
  explicit TTickThread(TVelRpcClientManager& manager)
      : thread_([&manager](std::stop_token stop) {
          std::mutex lock;
          std::condition_variable_any wake;
          std::unique_lock guard(lock);
          for (;;) {
            // The predicate is never true, so each wait lasts the full 250 ms unless stop is
            // requested, which wakes it at once.
            wake.wait_for(guard, stop, std::chrono::milliseconds(250), [] { return false; });
            // Checked after every wake so no Tick runs once stop was requested.
            if (stop.stop_requested()) break;
            manager.Tick();
          }
        }) {}

 private:
  // std::jthread's destructor requests stop and joins, so ticking ends whenever the owning
  // TTickThread goes out of scope, on early returns too.
  std::jthread thread_;
};

// Records that may exist twice need the operator's look as much as failed ones.
int OutcomeExitCode(const TVelMigrateOutcome& outcome) {
  // The order sets precedence: a stop outranks an error, and an error outranks record problems.
  if (outcome.Stopped) return meStopped;
  if (!outcome.Error.empty()) return meRunError;
  if (FailedCount(outcome.Phases) > 0 || InDoubtCount(outcome.Phases) > 0) return meRecordErrors;
  return meAllMigrated;
}

// What the connection tests learnt about the two ends, for the journal's identity.
struct TTestedEnds {
  std::string SourceVersion;
  std::string TargetName;
  std::string TargetFingerprint;
};

void PrintLines(std::FILE* out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    std::fprintf(out, "  %s\n", line.c_str());
}

// The MERIDAN server as the target test left the client manager: the migration's settings.
TVelTargetFacts TargetFacts(const TVelMigrateOptions& o, const TVelPassword& password) {
  // The timeouts are read from the global client manager as the target test left it.
  TVelTargetFacts facts;
  facts.Host = o.TargetHost;
  facts.Port = o.TargetPort;
  facts.UseEncryption = o.UseEncryption;
  facts.PasswordOrigin = PasswordOrigin(password);
  facts.ConnectTimeoutMs = RpcClientManager.ConnectTimeout;
  facts.ReadTimeoutMs = RpcClientManager.ReadTimeout;
  return facts;
}

// Empty when the test passed, else what failed (UTF-8), already printed with its hints.
std::string TestSource(const TVelMigrateOptions& o, const TVelPassword& password,
                       const std::string& appPath, TTestedEnds& ends) {
  // Printed and flushed before the test, which may take a while, so the operator sees what is
  // being tested.
  std::printf("%s\n",
              MigrateFormat("TVelMigrate.TestingSource", "Teste die Quelldatenbank %s:%d (%s)...",
                            {o.SourceHost, o.SourcePort, o.SourceDatabase})
                  .c_str());
  std::fflush(stdout);
  TVelCheckZRKLoginThread test;
  // The engine takes Windows-1252 texts, so every UTF-8 option is converted.
  test.Host = Utf8ToCp1252(o.SourceHost);
  test.Port = o.SourcePort;
  test.Database = Utf8ToCp1252(o.SourceDatabase);
  test.Username = Utf8ToCp1252(o.SourceUser);
  test.Password = Utf8ToCp1252(password.Value);
  test.AppPath = appPath;
  test.Execute();
  // The outcome is read right after Execute returns.
  const TVelZRKLoginOutcome outcome = ZRKLoginOutcome(test);
  const std::string title = EngineText(VelLangText(outcome.TitleKey, outcome.TitleDefault));
  // A connection error is printed with hints built from the source settings and the test's login
  // timeout.
  if (outcome.IsError) {
    const std::string error = EngineText(outcome.ErrorText);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), error.c_str());
    PrintLines(stderr,
               SourceHints(error, {o.SourceHost, o.SourcePort, o.SourceDatabase, o.SourceUser,
                                   PasswordOrigin(password), test.LoginTimeout}));
    return title + ": " + error;
  }
  const std::string text = EngineText(VelLangText(outcome.TextKey, outcome.TextDefault));
  // The login worked but the test did not pass; the message carries the source version.
  if (!outcome.Passed) {
    const std::string message = title + ": " + text + " (" + EngineText(test.Version) + ")";
    std::fprintf(stderr, "%s\n", message.c_str());
    return message;
  }
  std::printf("  %s (%s)\n", VelFormat(text, {outcome.TicketCount}).c_str(),
              EngineText(test.Version).c_str());
  // The source version becomes part of the journal's identity.
  ends.SourceVersion = test.Version;
  return "";
}

// Empty when the test passed, else what failed (UTF-8), already printed with its hints.
std::string TestTarget(const TVelMigrateOptions& o, const TVelPassword& password,
                       const std::string& tempPath, TTestedEnds& ends) {
  std::printf("%s\n",
              MigrateFormat("TVelMigrate.TestingTarget", "Teste den MERIDAN Server %s:%d (%s)...",
                            {o.TargetHost, o.TargetPort,
                             o.UseEncryption
                                 ? std::string("TLS")
                                 : MigrateText("TVelMigrate.NoEncryption", "ohne Verschlüsselung")})
                  .c_str());
  std::fflush(stdout);
  TVelCheckMNLoginThread test;
  test.Host = Utf8ToCp1252(o.TargetHost);
  test.Port = o.TargetPort;
  test.Username = Utf8ToCp1252(o.TargetUser);
  test.Password = Utf8ToCp1252(password.Value);
  test.UseEncryption = o.UseEncryption;
  // TargetTimeout is multiplied by 1000 for the test's ReadTimeout.
  test.ReadTimeout = o.TargetTimeout * 1000;
  test.TempPath = tempPath;
  // A trust given on the command line wins; otherwise the test reads the trust settings file.
  if (o.TargetTrust)
    test.Trust = *o.TargetTrust;
  else
    test.TrustFile = TrustSettingsFile();
  // Timed so that failure hints can tell how long the attempt took.
  const auto started = std::chrono::steady_clock::now();
  test.Execute();
  if (test.HasError()) {
    const std::string title = EngineText(
        VelLangText("TVelConverter.MNLoginError", "Fehler beim Testen der Serververbindung"));
    const std::string error = EngineText(test.TakeError());
    std::fprintf(stderr, "%s: %s\n", title.c_str(), error.c_str());
    TVelTargetFacts facts = TargetFacts(o, password);
    facts.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    PrintLines(stderr, TargetHints(error, facts));
    return title + ": " + error;
  }
  std::printf("  %s\n", EngineText(VelLangText("TVelConverter.MNLoginOkText",
                                               "Die Verbindung zum Server wurde erfolgreich "
                                               "getestet."))
                            .c_str());
  const TVelMNLoginCertificateText certificate =
      MNLoginCertificateText(test, TVelPinHint::phOption);
  for (const std::string& line : certificate.Lines)
    std::printf("  %s\n", EngineText(line).c_str());
  if (!certificate.Warning.empty()) {
    std::fflush(stdout);  // the warning belongs under the lines above
    std::fprintf(stderr, "%s\n", EngineText(certificate.Warning).c_str());
  }
  // Server name and certificate fingerprint become part of the journal's identity.
  ends.TargetName = test.ServerName;
  ends.TargetFingerprint = test.Certificate.Fingerprint;
  return "";
}

std::string OptionsText(const TVelMigrateOptions& o) {
  // The label mode comes first; each later option is listed under its own name when on and through
  // the OptionOff format when off, and the parallel count ends the text.
  std::string text = o.LabelsAsTopics
                         ? MigrateText("TVelMigrate.OptionLabelsAsTopics", "Labels als Themen")
                         : MigrateText("TVelMigrate.OptionLabelsAsGroups", "Labels als Gruppen");
  const std::pair<bool, std::string> parts[] = {
      {o.Users, MigrateText("TVelMigrate.OptionUsers", "Benutzer")},
      {o.Accounts, MigrateText("TVelMigrate.OptionAccounts", "POP3/SMTP-Konten")},
      {o.TextBlocks, MigrateText("TVelMigrate.OptionTextBlocks", "Textbausteine")},
      {o.Signatures, MigrateText("TVelMigrate.OptionSignatures", "Signaturen")}};
  for (const auto& [on, name] : parts)
    text += ", " + (on ? name : MigrateFormat("TVelMigrate.OptionOff", "ohne %s", {name}));
  return text + ", " +
         MigrateFormat("TVelMigrate.OptionParallel", "Tickets über %d Verbindungen", {o.Parallel});
}

// Up to kShown records of errors, the record's line as the log has it, and how many more.
void PrintErrors(const std::vector<const TVelRecordError*>& errors) {
  // Example: 13 errors print the first 10 and then a line counting 3 more.
  constexpr size_t kShown = 10;
  for (size_t i = 0; i < errors.size() && i < kShown; ++i)
    std::printf("  %swith errors: %s\n", EngineText(errors[i]->Record).c_str(),
                EngineText(errors[i]->Message).c_str());
  if (errors.size() > kShown)
    std::printf("  %s\n", MigrateFormat("TVelMigrate.MoreRecordErrors",
                                        "... und %d weitere (siehe Protokoll)",
                                        {static_cast<int64_t>(errors.size() - kShown)})
                              .c_str());
}

void PrintRecordErrors(const TVelMigrateOutcome& outcome, const std::string& took) {
  // Without failed records one line says all were migrated; otherwise a singular or plural heading
  // is followed by the errors of every phase in phase order.
  const int32_t failed = FailedCount(outcome.Phases);
  if (failed == 0) {
    std::printf("%s\n",
                MigrateFormat("TVelMigrate.AllMigrated", "Alle Datensätze in %s migriert.", {took})
                    .c_str());
    return;
  }
  std::printf("%s\n", (failed == 1 ? MigrateFormat("TVelMigrate.RecordFailed",
                                                   "Fertig nach %s; %d Datensatz ist "
                                                   "fehlgeschlagen:",
                                                   {took, failed})
                                   : MigrateFormat("TVelMigrate.RecordsFailed",
                                                   "Fertig nach %s; %d Datensätze sind "
                                                   "fehlgeschlagen:",
                                                   {took, failed}))
                          .c_str());
  std::vector<const TVelRecordError*> errors;
  for (const TVelPhaseStats& p : outcome.Phases)
    for (const TVelRecordError& e : p.Errors)
      errors.push_back(&e);
  PrintErrors(errors);
}

// What the summary names besides the table: records that may exist twice on the server, and
// records an earlier run failed that this one did not reach.
void PrintReconciliation(const TVelMigrateOutcome& outcome) {
  // Records in doubt are listed under their phase's title, after a singular or plural heading.
  if (const int32_t doubt = InDoubtCount(outcome.Phases); doubt > 0) {
    std::printf("%s\n", (doubt == 1 ? MigrateText("TVelMigrate.InDoubtRecord",
                                                  "Ein Datensatz könnte doppelt auf dem Server "
                                                  "stehen (may be duplicated): ein früherer Lauf "
                                                  "endete, bevor der Server den Empfang "
                                                  "bestätigte, und er wurde erneut gesendet:")
                                    : MigrateFormat("TVelMigrate.InDoubtRecords",
                                                    "%d Datensätze könnten doppelt auf dem Server "
                                                    "stehen (may be duplicated): ein früherer "
                                                    "Lauf endete, bevor der Server den Empfang "
                                                    "bestätigte, und sie wurden erneut gesendet:",
                                                    {doubt}))
                            .c_str());
    for (const TVelPhaseStats& p : outcome.Phases)
      for (const std::string& record : p.InDoubtRecords)
        std::printf("  %s: %s\n", PhaseTitle(p.Name).c_str(), EngineText(record).c_str());
  }
  // Earlier errors are gathered across all phases and shown with the same limit as this run's
  // errors.
  std::vector<const TVelRecordError*> earlier;
  for (const TVelPhaseStats& p : outcome.Phases)
    for (const TVelRecordError& e : p.EarlierErrors)
      earlier.push_back(&e);
  if (!earlier.empty()) {
    std::printf("%s\n", MigrateFormat("TVelMigrate.EarlierErrors",
                                      "In einem früheren Lauf fehlgeschlagen und in diesem nicht "
                                      "erreicht (%d):",
                                      {static_cast<int64_t>(earlier.size())})
                            .c_str());
    PrintErrors(earlier);
  }
}

void PrintSummary(const TVelMigrateOutcome& outcome, const TVelTargetFacts& target) {
  std::printf("\n%s\n", FormatSummaryTable(outcome.Phases, outcome.DryRun).c_str());
  const std::string took = FormatDuration(outcome.Duration);
  // A dry run without error or stop prints its findings and returns, skipping the record errors,
  // the reconciliation and the resume hint.
  if (outcome.DryRun && outcome.Error.empty() && !outcome.Stopped) {
    std::printf("%s\n", MigrateFormat("TVelMigrate.DryRunDone",
                                      "Probelauf nach %s beendet; auf den Server wurde nichts "
                                      "geschrieben.",
                                      {took})
                            .c_str());
    PrintDryRunFindings(stdout, outcome);
    return;
  }
  // ExitCode comes from OutcomeExitCode; default covers the run error, which goes to stderr with
  // the target hints.
  switch (outcome.ExitCode) {
    case meAllMigrated:
    case meRecordErrors:
      PrintRecordErrors(outcome, took);
      break;
    case meStopped:
      std::printf("%s\n", MigrateFormat("TVelMigrate.StoppedSummary",
                                        "Vom Bediener nach %s angehalten; die übrigen Phasen "
                                        "wurden übersprungen.",
                                        {took})
                              .c_str());
      break;
    default:
      std::fprintf(
          stderr, "%s\n",
          MigrateFormat("TVelMigrate.RunFailed",
                        "Die Migration endete nach %s mit einem Fehler: %s", {took, outcome.Error})
              .c_str());
      PrintLines(stderr, TargetHints(outcome.Error, target));
      break;
  }
  // After it, the resume hint needs a journal and is left out when everything was migrated, or
  // when record errors come only from records in doubt.
  PrintReconciliation(outcome);
  // What is not migrated yet, the journal's next run can do.
  if (!outcome.Journal.empty() && outcome.ExitCode != meAllMigrated &&
      (outcome.ExitCode != meRecordErrors || FailedCount(outcome.Phases) > 0))
    std::printf("%s\n", MigrateText("TVelMigrate.ResumeHint",
                                    "tickora-migrate --resume mit denselben Angaben setzt den "
                                    "Lauf fort; was migriert ist, wird übersprungen.")
                            .c_str());
}

// Where the log went, or why it is not where it was meant to go, each on its own line.
void PrintLogPlace(const std::string& planned, const std::string& written) {
  // Equal paths mean the log went where it was planned.
  if (written == planned) {
    std::printf("%s\n", MigrateFormat("TVelMigrate.LogAt", "Protokoll: %s", {written}).c_str());
    return;
  }
  // The engine keeps its reason to itself; asking the file system again gives it.
  std::string reason = WriteProblem(planned);
  // Without a reason from the file system, a generic text stands in.
  if (reason.empty()) reason = MigrateText("TVelMigrate.ReasonUnknown", "Grund unbekannt");
  // An empty written path means no log was written at all.
  if (written.empty()) {
    std::fprintf(stderr, "%s\n",
                 MigrateFormat("TVelMigrate.LogNotWritten",
                               "Das Protokoll konnte nicht nach \"%s\" geschrieben werden: %s.",
                               {planned, reason})
                     .c_str());
    return;
  }
  // The log went elsewhere: the problem goes to stderr and the actual place to stdout.
  std::fprintf(stderr, "%s\n",
               MigrateFormat("TVelMigrate.LogWrittenElsewhere",
                             "Das Protokoll konnte nicht nach \"%s\" geschrieben werden (%s); "
                             "es steht in \"%s\".",
                             {planned, reason, written})
                   .c_str());
  std::printf("%s\n", MigrateFormat("TVelMigrate.LogAt", "Protokoll: %s", {written}).c_str());
}

// Writes the report of the outcome; says where it is, or why it could not be written. A report
// that cannot be written leaves the exit status alone, as a log that cannot be written does.
void FinishReport(TVelMigrateReportFile& report, const TVelMigrateOutcome& outcome) {
  // Without a report file nothing is written or printed.
  if (report.FileName().empty()) return;
  const std::string problem = report.Write(outcome);
  if (problem.empty())
    std::printf("%s\n",
                MigrateFormat("TVelMigrate.ReportAt", "Bericht: %s", {report.FileName()}).c_str());
  else
    std::fprintf(stderr, "%s\n", problem.c_str());
}

// Reads the run's figures into outcome, after the run or while it goes on.
void TakeFigures(const TVelConvertThread& thread, TVelMigrateOutcome& outcome) {
  // Copies the stats from the thread; used by the end handler and by SayLastWords while the run is
  // still going.
  outcome.Phases = thread.GetPhaseStats();
  outcome.Duration = thread.RunDuration();
  if (outcome.DryRun) outcome.Findings = thread.DryRunFindings();
}

}  // namespace

int EndWithoutRun(TVelMigrateReportFile& report, const TVelMigrateOutcome& outcome) {
  // The exit code the caller set is returned unchanged, whether or not the report could be
  // written.
  FinishReport(report, outcome);
  std::fflush(stdout);
  return outcome.ExitCode;
}

// A fresh outcome carries the journal stop's stage and message with the usage-or-test exit code.
int EndForJournal(TVelMigrateReportFile& report, const TVelJournalStop& stop) {
  std::fprintf(stderr, "tickora-migrate: %s\n", stop.Message.c_str());
  TVelMigrateOutcome outcome;
  outcome.Stage = stop.Stage;
  outcome.ExitCode = meUsageOrTest;
  outcome.Error = stop.Message;
  return EndWithoutRun(report, outcome);
}

void SayLastWords(TVelMigrateReportFile& report, TVelConvertThread* running) {
  // The last remembered state supplies the journal paths and the dry-run flag.
  TVelMigrateOutcome outcome = report.Last();
  std::string during;
  if (running) {
    // What was under way before the log is written: the run goes on meanwhile.
    outcome.LeftUndone = running->InFlight();
    during = EngineText(running->GetStatus());
    TakeFigures(*running, outcome);
    // CutShort yields the log file name; empty means the log was not written.
    outcome.LogFile = running->CutShort();
  }
  // An interrupted stage makes this write final: later writes from the main path no longer replace
  // it.
  outcome.Stage = TVelMigrateStage::Interrupted;
  outcome.Stopped = true;
  outcome.ExitCode = meStopped;
  const std::string problem = report.Write(outcome);
  std::fprintf(
      stderr, "\n%s\n",
      MigrateText("TVelMigrate.EndedAtOnce", "tickora-migrate: vom Bediener sofort beendet.")
          .c_str());
  if (!during.empty())
    std::fprintf(
        stderr, "  %s\n",
        MigrateFormat("TVelMigrate.CutShortDuring", "Abgebrochen bei: %s", {during}).c_str());
  if (!outcome.LeftUndone.empty()) {
    std::fprintf(stderr, "  %s\n",
                 MigrateText("TVelMigrate.LeftUndone",
                             "Offen geblieben (ein Eintrag kann gesperrt geblieben sein):")
                     .c_str());
    for (const std::string& what : outcome.LeftUndone)
      std::fprintf(stderr, "    %s\n", EngineText(what).c_str());
  }
  // Resume advice is given only for a run that was under way and wrote to the server.
  if (running && !outcome.DryRun)
    std::fprintf(stderr, "  %s\n",
                 (outcome.Journal.empty()
                      ? MigrateText("TVelMigrate.LeftUndoneNoJournal",
                                    "Ohne Journal kann der Lauf nicht fortgesetzt werden; ein "
                                    "gesperrter Eintrag muss auf dem Server entsperrt werden.")
                      : MigrateText("TVelMigrate.LeftUndoneResume",
                                    "tickora-migrate --resume setzt den Lauf fort, holt das Offene "
                                    "nach und entsperrt einen gesperrt gebliebenen Eintrag."))
                     .c_str());
  if (running)
    std::fprintf(
        stderr, "  %s\n",
        (outcome.LogFile.empty()
             ? MigrateText("TVelMigrate.LogNotSavedAtOnce",
                           "Das Protokoll dieses Laufs wurde nicht geschrieben.")
             : MigrateFormat("TVelMigrate.LogCutShortAt",
                             "Protokoll (als abgebrochen markiert): %s", {outcome.LogFile}))
            .c_str());
  // The report's place is printed only when it was written; otherwise the problem follows.
  if (!report.FileName().empty() && problem.empty())
    std::fprintf(stderr, "  %s\n",
                 MigrateFormat("TVelMigrate.ReportAt", "Bericht: %s", {report.FileName()}).c_str());
  if (!problem.empty()) std::fprintf(stderr, "  %s\n", problem.c_str());
}

int RunMigrate(const TVelMigrateOptions& options, const TVelPassword& sourcePassword,
               const TVelPassword& targetPassword, const TVelMigratePaths& paths,
               TVelOperatorStop& stop, TVelMigrateReportFile& report) {
  // Lives for the whole function, so ticking stops on every return, early ones included.
  TTickThread tick(RpcClientManager);
  TVelMigrateOutcome outcome;
  // Until both tests pass, a failure is reported as a failed connection test with the
  // usage-or-test exit code.
  outcome.Stage = TVelMigrateStage::TestFailed;
  outcome.ExitCode = meUsageOrTest;
  TTestedEnds ends;
  outcome.Error = TestSource(options, sourcePassword, paths.AppPath, ends);
  // The target is tested only after the source passed.
  if (outcome.Error.empty())
    outcome.Error = TestTarget(options, targetPassword, paths.TempPath, ends);
  if (!outcome.Error.empty()) return EndWithoutRun(report, outcome);
  // A fresh outcome drops the test stage and exit code before the run.
  outcome = TVelMigrateOutcome{};
  outcome.Stage = TVelMigrateStage::Ran;
  outcome.DryRun = options.DryRun;
  outcome.Parallel = options.Parallel;

  // Before the thread, whose construction removes the last log: a journal that is refused
  // leaves everything as it was.
  TVelRunJournal journal;
  // Dry runs and runs with NoJournal keep no journal; otherwise the identity ties it to both ends,
  // including the server's certificate fingerprint.
  if (!options.DryRun && !options.NoJournal) {
    TVelJournalIdentity identity;
    identity.SourceHost = Utf8ToCp1252(options.SourceHost);
    identity.SourcePort = options.SourcePort;
    identity.SourceDatabase = Utf8ToCp1252(options.SourceDatabase);
    identity.SourceVersion = ends.SourceVersion;
    identity.TargetHost = Utf8ToCp1252(options.TargetHost);
    identity.TargetPort = options.TargetPort;
    identity.TargetName = ends.TargetName;
    identity.TargetFingerprint = ends.TargetFingerprint;
    identity.Options = JournalOptions(options.LabelsAsTopics, options.Users, options.Accounts,
                                      options.TextBlocks, options.Signatures);
    journal = OpenMigrateJournal(options, options.JournalFile, identity);
    // A refused journal ends the run before the thread exists.
    if (journal.Stop) return EndForJournal(report, *journal.Stop);
    std::printf("%s\n", journal.Note.c_str());
    outcome.Journal = options.JournalFile;
    outcome.JournalSetAside = journal.SetAside;
  }

  // Construction can throw; the exception becomes a run error reported without a run.
  std::unique_ptr<TVelConvertThread> thread;
  try {
    thread = std::make_unique<TVelConvertThread>(
        TVelConvertContext{paths.TempPath, paths.AppPath, options.LogFile});
  } catch (const std::exception& e) {
    outcome.Error = MigrateFormat("TVelMigrate.CannotStart",
                                  "Die Migration kann nicht beginnen: %s", {EngineText(e.what())});
    outcome.ExitCode = meRunError;
    std::fprintf(stderr, "%s\n", outcome.Error.c_str());
    return EndWithoutRun(report, outcome);
  }
  thread->Host = Utf8ToCp1252(options.SourceHost);
  thread->Port = options.SourcePort;
  thread->Database = Utf8ToCp1252(options.SourceDatabase);
  thread->Username = Utf8ToCp1252(options.SourceUser);
  thread->Password = Utf8ToCp1252(sourcePassword.Value);
  thread->OptionLabelsAsTopics = options.LabelsAsTopics;
  thread->OptionUsers = options.Users;
  thread->OptionSignatures = options.Signatures;
  thread->OptionTextBlocks = options.TextBlocks;
  thread->OptionAccounts = options.Accounts;
  thread->Parallel = options.Parallel;
  thread->SourceTimeout = options.SourceTimeout;
  thread->DryRun = options.DryRun;
  // The opened journal moves into the thread; the local is empty afterwards.
  thread->Journal = std::move(journal.Journal);

  THostQueue host;
  // Every Synchronize from the worker is run on this thread by the loop below.
  thread->Synchronize = [&host](const std::function<void()>& work) { host.Run(work); };
  // Runs on the main thread through Synchronize and writes the outcome captured by reference.
  thread->OnTerminate = [&](TVelConvertThread& sender) {
    // The thread object goes away after this handler; the stop must not reach it then.
    stop.Detach();
    outcome.Error = EngineText(sender.TakeError());
    // Terminated tells a stop from a run that ended on its own.
    outcome.Stopped = sender.Terminated();
    TakeFigures(sender, outcome);
    // What a second Ctrl+C reports while the log is being written.
    report.Remember(outcome);
  };
  std::printf("%s\n",
              (options.DryRun ? MigrateFormat("TVelMigrate.DryRunning",
                                              "Probelauf läuft (%s); auf den Server wird "
                                              "nichts geschrieben...",
                                              {OptionsText(options)})
                              : MigrateFormat("TVelMigrate.Migrating", "Migration läuft (%s)...",
                                              {OptionsText(options)}))
                  .c_str());
  std::fflush(stdout);
  // What a second Ctrl+C starts from: the journal, the kind of run.
  report.Remember(outcome);

  // A raw pointer is kept because Start takes ownership of the thread object.
  TVelConvertThread* running = thread.get();
  // Taken before the start so the main thread can later wait for the log.
  std::shared_future<std::string> logWritten = thread->LogWritten();
  // Attached before the start so a stop can reach the thread from its beginning.
  stop.Attach(running);
  std::thread worker = TVelConvertThread::Start(std::move(thread));
  try {
    // Whether stdout is a terminal is passed on to the progress view.
    TVelProgressView view(stdout, ::isatty(STDOUT_FILENO) != 0);
    // The loop ends with the first work handed over, the end handler; each 100 ms without work
    // redraws the view.
    while (!host.RunPending(std::chrono::milliseconds(100)))
      view.Update(*running, stop.Requested());
    // Phases were filled by the end handler that just ran.
    view.Finish(outcome.Phases, stop.Requested());
    // Blocks until the engine has written the log and gives its path.
    outcome.LogFile = logWritten.get();
  } catch (...) {
    // Detached so that the joinable std::thread's destructor does not end the program while the
    // exception propagates.
    worker.detach();
    throw;
  }
  // The run's last objects go after its log is written; none may outlive the program's statics.
  worker.join();
  // Derived from the figures the end handler recorded, before the summary chooses its text by it.
  outcome.ExitCode = OutcomeExitCode(outcome);

  PrintSummary(outcome, TargetFacts(options, targetPassword));
  PrintLogPlace(options.LogFile, outcome.LogFile);
  FinishReport(report, outcome);
  std::fflush(stdout);
  return outcome.ExitCode;
}
