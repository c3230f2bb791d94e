// tickora-migrate: the migration of the wizard without a window. See --help.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "cli/vel_migratefiles.h"
#include "cli/vel_migratejournal.h"
#include "cli/vel_migratelang.h"
#include "cli/vel_migrateoptions.h"
#include "cli/vel_migratepassword.h"
#include "cli/vel_migratereport.h"
#include "cli/vel_migraterun.h"
#include "cli/vel_migratestop.h"
#include "cli/vel_migratetext.h"
#include "engine/vel_convertcontext.h"
#include "engine/vel_programfolders.h"
#include "text/vel_utils.h"

namespace {

// A refusal before any work: the problems on stderr, the report says "usage error".
int Refuse(TVelMigrateReportFile& report, const std::vector<std::string>& problems) {
  std::fputs(UsageMessage(problems).c_str(), stderr);
  TVelMigrateOutcome outcome;
  outcome.Stage = TVelMigrateStage::Usage;
  outcome.ExitCode = meUsageOrTest;
  for (const std::string& problem : problems)
    outcome.Error += (outcome.Error.empty() ? "" : "\n") + problem;
  return EndWithoutRun(report, outcome);
}

// The log's place, said on a line of its own when it is not the one asked for; empty when
// there is none.
std::string PlaceLog(const std::string& asked, std::vector<std::string>& problems) {
  const TVelLogPlace place = PlanLogFile(asked);
  if (place.FileName.empty()) {
    problems.push_back(MigrateFormat(
        "TVelMigrate.LogNowhere",
        "Das Protokoll kann weder nach \"%s\" (%s) noch nach \"%s\" (%s) geschrieben werden.",
        {asked, place.Problem, place.Fallback, place.FallbackProblem}));
  } else if (!place.Problem.empty()) {
    std::fprintf(stderr, "%s\n",
                 MigrateFormat("TVelMigrate.LogFallback",
                               "Das Protokoll kann nicht nach \"%s\" geschrieben werden (%s); "
                               "es geht nach \"%s\".",
                               {asked, place.Problem, place.FileName})
                     .c_str());
  }
  return place.FileName;
}

// The per-process temporary folder, or the reason it cannot be made and what to do.
std::unique_ptr<TVelProcessTempFolder> MakeTempFolder(std::string& problem) {
  try {
    return std::make_unique<TVelProcessTempFolder>();
  } catch (const std::exception&) {
    const std::string folder = GetTempFolder() + "MERIDAN/" + std::to_string(::getpid()) + "/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    problem = MigrateFormat(
        "TVelMigrate.TempFolderFailed",
        "Der temporäre Ordner \"%s\" kann nicht angelegt werden: %s. TMPDIR "
        "auf einen beschreibbaren Ordner setzen.",
        {folder,
         error ? error.message() : MigrateText("TVelMigrate.ReasonUnknown", "Grund unbekannt")});
    return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The language first: the help and every message after it are in it.
  const TVelLanguageChoice language =
      SelectMigrateLanguage(MigrateLanguagesFolder(), LangArgument(argc, argv), MessageLocale());
  TVelMigrateArgs args = ParseMigrateArgs(argc, argv);
  if (args.ExitCode == meAllMigrated) {
    std::fputs(args.Message.c_str(), stdout);
    return meAllMigrated;
  }
  // Before any other thread, so that every thread leaves the signals to it.
  TVelOperatorStop stop;
  stop.Install();

  TVelMigrateOptions o = args.Options;
  // The summary names the files as the operator can open them from anywhere.
  for (std::string* file : {&o.LogFile, &o.ReportFile, &o.JournalFile})
    if (!file->empty()) *file = std::filesystem::absolute(*file).lexically_normal().string();
  TVelMigrateReportFile report(o.ReportFile);
  stop.SetLastWords([&report](TVelConvertThread* running) { SayLastWords(report, running); });
  // The signal thread outlives main: it must not reach the report once that is gone.
  struct ForgetLastWords {
    TVelOperatorStop& Stop;
    ~ForgetLastWords() { Stop.SetLastWords(nullptr); }
  } forget{stop};

  std::vector<std::string> problems = args.Problems;
  if (!language.Problem.empty()) problems.insert(problems.begin(), language.Problem);
  if (!problems.empty()) return Refuse(report, problems);
  // Reads the journal and ends: no report, no connection, no password.
  if (o.Status) return PrintJournalStatus(MigrateJournalFile(o), stdout, stderr);

  // Before any work: the report replaces an earlier run's at once, and says "running" until
  // this run's outcome replaces it.
  if (const std::string problem = report.Write(TVelMigrateOutcome{}); !problem.empty()) {
    std::fprintf(stderr, "tickora-migrate: %s\n", problem.c_str());
    return meUsageOrTest;
  }
  // Beside the program, or in the user's data folder for an installed one; a rehearsal keeps
  // the last real run's log.
  const TVelProgramFolders folders = ProgramFolders(RunningProgramFolder());
  const std::string defaultLog =
      o.DryRun
          ? std::filesystem::path(folders.LogFile).replace_filename("LogFile-dry-run.txt").string()
          : folders.LogFile;
  o.LogFile = PlaceLog(o.LogFile.empty() ? defaultLog : o.LogFile, problems);
  if (!problems.empty()) return Refuse(report, problems);
  // A journal that needs a choice or cannot be read is said before passwords are asked for.
  if (!o.DryRun && !o.NoJournal) {
    o.JournalFile = MigrateJournalFile(o);
    if (const auto journalStop = CheckJournalBeforeRun(o, o.JournalFile))
      return EndForJournal(report, *journalStop);
  }

  TVelPassword sourcePassword, targetPassword;
  try {
    sourcePassword = ReadPassword(
        "TICKORA_SOURCE_PASSWORD",
        MigrateFormat("TVelMigrate.SourceAccount", "den Datenbankbenutzer \"%s\"", {o.SourceUser}));
    targetPassword = ReadPassword(
        "TICKORA_TARGET_PASSWORD",
        MigrateFormat("TVelMigrate.TargetAccount", "den MERIDAN Benutzer \"%s\"", {o.TargetUser}));
  } catch (const EVelNoPassword& e) {
    return Refuse(report, {e.what()});
  }

  std::string tempProblem;
  const std::unique_ptr<TVelProcessTempFolder> temp = MakeTempFolder(tempProblem);
  if (!temp) {
    std::fprintf(stderr, "tickora-migrate: %s\n", tempProblem.c_str());
    TVelMigrateOutcome outcome;
    outcome.Stage = TVelMigrateStage::Ran;
    outcome.ExitCode = meRunError;
    outcome.Error = tempProblem;
    return EndWithoutRun(report, outcome);
  }
  stop.SetCleanup(temp->Remover());
  return RunMigrate(o, sourcePassword, targetPassword, {folders.Program, temp->Path()}, stop,
                    report);
}
