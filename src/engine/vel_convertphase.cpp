#include "engine/vel_convertphase.h"

#include <exception>
#include <stdexcept>

#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/client/vel_rpcerror.h"

namespace {

constexpr const char* kBanner = "--------------------";
constexpr const char* kMayBeDuplicated =
    " (may be duplicated: a run ended before the server's answer)";

// The key under which a phase keeps the objects its records share.
constexpr int64_t kSharedKey = -1;

std::string ErrorText(const std::exception& e) {
  std::string message = e.what();
  return message.empty() ? "Unknown error" : message;
}

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

}  // namespace

std::string RecordResultText(const std::string& error) {
  return error.empty() ? "successful" : "with errors: " + error;
}

// ---- steps ---------------------------------------------------------------------------------

TVelRecordSteps::TVelRecordSteps(TVelConvertRun& run, std::string phase, int64_t key,
                                 std::string record, TVelJournalRecord known, int slot)
    : run_(run),
      phase_(std::move(phase)),
      key_(key),
      record_(std::move(record)),
      known_(std::move(known)),
      slot_(slot) {
  // "Converting ticket id "7"....." reads as the record's name without its dots.
  while (!record_.empty() && record_.back() == '.')
    record_.pop_back();
  inDoubt_ = known_.InDoubt();
}

int32_t TVelRecordSteps::Create(const std::string& step, const std::string& what,
                                const std::function<int32_t()>& create) {
  const bool created = known_.Step(step).State != TVelStepState::Done;
  const auto id = static_cast<int32_t>(Write(step, what, [&] { return int64_t{create()}; }));
  if (created) run_.Monitor.AddCreated();
  return id;
}

int64_t TVelRecordSteps::Write(const std::string& step, const std::string& what,
                               const std::function<int64_t()>& write, bool repeatable) {
  TVelJournalStep& state = known_.Steps[step];
  if (state.State == TVelStepState::Done) return state.Result;
  // Sent before without an answer: sent again, and kept in doubt in the journal from now on.
  if (state.State == TVelStepState::Pending && !repeatable) state.Doubt = true;
  inDoubt_ = inDoubt_ || state.Doubt;
  run_.Monitor.SetInFlight(slot_, record_.empty() ? what : what + " (" + record_ + ")");
  // A write that does no harm twice needs no mark before it: without its end in the journal it
  // is simply sent again.
  if (run_.Journal && !repeatable) run_.Journal->BeginStep(phase_, key_, step, state.Doubt);
  state.State = TVelStepState::Pending;
  int64_t result = 0;
  try {
    result = write();
  } catch (const EVelRpcError&) {
    // The server answered with a refusal: nothing was written, so nothing is in doubt, unless
    // an earlier attempt may have written it.
    if (!state.Doubt) {
      state.State = TVelStepState::None;
      if (run_.Journal) run_.Journal->DropStep(phase_, key_, step);
    }
    run_.Monitor.SetInFlight(slot_, {});
    throw;
  } catch (...) {
    // No answer: the write may have happened; the step stays pending.
    run_.Monitor.SetInFlight(slot_, {});
    throw;
  }
  if (run_.Journal) run_.Journal->EndStep(phase_, key_, step, result, {}, state.Doubt);
  state.State = TVelStepState::Done;
  state.Result = result;
  run_.Monitor.SetInFlight(slot_, {});
  return result;
}

std::string TVelRecordSteps::Value(const std::string& step,
                                   const std::function<std::string()>& make) {
  TVelJournalStep& state = known_.Steps[step];
  if (state.State == TVelStepState::Done) return state.Value;
  state.Value = make();
  // Safe in the journal before the first write that carries it is sent.
  if (run_.Journal) run_.Journal->EndStep(phase_, key_, step, 0, state.Value);
  state.State = TVelStepState::Done;
  return state.Value;
}

// ---- phase ---------------------------------------------------------------------------------

TVelConvertPhase::TVelConvertPhase(TVelConvertRun& run, const TVelPhaseInfo& info)
    : run_(run), info_(info) {}

void TVelConvertPhase::Run() {
  TVelConvertMonitor& monitor = run_.Monitor;
  rowStarted_ = std::chrono::steady_clock::now();
  stoppedEarly_ = false;
  monitor.BeginPhase(info_.Banner);
  monitor.Log(std::string(kBanner) + " Begin " + info_.Banner + " migration process " + kBanner);
  monitor.SetStatus(VelLangText(info_.StatusKey, info_.StatusDefault));
  monitor.SetProgress(0);
  try {
    run_.Connection().Connect();
  } catch (...) {
    monitor.EndPhase(false, Since(rowStarted_));
    throw;
  }
  // From here on the frame always closes what it opened and logs its end banner.
  const auto close = [&](bool completed) {
    run_.Query().Close();
    run_.Connection().Close();
    monitor.Log(std::string(kBanner) + " End " + info_.Banner + " migration process " + kBanner);
    monitor.Log("");
    monitor.EndPhase(completed, Since(rowStarted_));
  };
  try {
    TVelAcquiredClient client(run_);
    Body(client);
  } catch (...) {
    close(false);
    throw;
  }
  close(!stoppedEarly_);
}

void TVelConvertPhase::NextRow(const std::string& name) {
  run_.Monitor.EndPhase(!stoppedEarly_, Since(rowStarted_));
  rowStarted_ = std::chrono::steady_clock::now();
  run_.Monitor.BeginPhase(name);
}

void TVelConvertPhase::NoteEarlierFailures(const std::string& name) {
  if (!run_.Journal) return;
  std::vector<TVelRecordError> errors;
  for (TVelJournalFailure& f : run_.Journal->Failures(name, true))
    errors.push_back(TVelRecordError{std::move(f.Name), std::move(f.Error)});
  if (!errors.empty()) run_.Monitor.AddEarlierErrors(std::move(errors));
}

void TVelConvertPhase::ForEachRecord(const std::string& name, TVelSourceQuery& query,
                                     const std::function<TVelRecordText()>& text, const TBody& body,
                                     const TRestore& restore) {
  query.First();
  ForEachRecord(
      name, query.RecordCount(),
      [&](int index) {
        if (index > 0) query.Next();
        return text();
      },
      body, restore);
}

void TVelConvertPhase::ForEachRecord(const std::string& name, int count,
                                     const std::function<TVelRecordText(int index)>& select,
                                     const TBody& body, const TRestore& restore) {
  TVelConvertMonitor& monitor = run_.Monitor;
  monitor.SetTotal(count);
  if (run_.Journal) run_.Journal->SetPhaseTotal(name, count);
  for (int i = 1; i <= count; ++i) {
    const TVelRecordText text = select(i - 1);
    monitor.SetStatus(text.Status);
    monitor.SetProgress(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / count));
    TVelJournalRecord known;
    if (run_.Journal) known = run_.Journal->Record(name, text.Key);
    if (known.State == TVelRecordState::Done) {
      if (restore) restore(known);
      Skip(text, known);
    } else {
      const TVelRecordOutcome outcome =
          HandleRecord(name, text, std::move(known), run_.Connection(), 0, body);
      Count(outcome);
      Account(outcome);
      // The record's line comes first; then the phase ends as a lost connection ends it.
      if (outcome.Lost) std::rethrow_exception(outcome.Lost);
    }
    if (run_.Terminated()) {
      stoppedEarly_ = stoppedEarly_ || i < count;
      break;
    }
  }
  NoteEarlierFailures(name);
}

void TVelConvertPhase::Skip(const TVelRecordText& text, const TVelJournalRecord& known) {
  run_.Monitor.AddSkipped(known.InDoubt() ? text.Log : std::string());
  // Migrated by a run that lost an answer on the way: said again in every later run.
  if (known.InDoubt()) run_.Monitor.Log(text.Log + "migrated by an earlier run" + kMayBeDuplicated);
}

void TVelConvertPhase::Count(const TVelRecordOutcome& outcome) {
  run_.Monitor.CountRecord(outcome.Error.empty(), outcome.InDoubt, outcome.Unfinished);
}

void TVelConvertPhase::Account(const TVelRecordOutcome& outcome) {
  run_.Monitor.Log(outcome.Line);
  run_.Monitor.NoteRecord(outcome.Record, outcome.Error, outcome.InDoubt);
}

TVelRecordOutcome TVelConvertPhase::HandleRecord(const std::string& name,
                                                 const TVelRecordText& text,
                                                 TVelJournalRecord known,
                                                 TVelSourceConnection& connection, int slot,
                                                 const TBody& body) {
  TVelRecordSteps steps(run_, name, text.Key, text.Log, std::move(known), slot);
  std::string error;
  std::exception_ptr lost;  // the source could not be reached again
  for (int attempt = 1;; ++attempt) {
    error.clear();
    try {
      body(steps);
    } catch (const std::exception& e) {
      error = OneLineMessage(ErrorText(e));
    } catch (...) {
      error = "Unknown error";
    }
    if (error.empty() || !connection.Dead()) break;
    // The source session broke under the record: open it again, once, for what follows.
    const bool timedOut = connection.TimedOut();
    try {
      connection.Connect();
    } catch (...) {
      lost = std::current_exception();
      break;
    }
    // A statement that ran out of time is not waited for twice; a dropped connection is.
    if (timedOut || attempt > 1) break;
  }
  // A record a stop cut short stays open in the journal, so that a later run finishes it.
  const bool unfinished = error.empty() && steps.Unfinished();
  if (run_.Journal && !unfinished)
    run_.Journal->EndRecord(name, text.Key, text.Log, error.empty(), error);
  TVelRecordOutcome outcome{
      text.Log, text.Log + RecordResultText(error), error, steps.InDoubt(), unfinished, lost};
  if (steps.InDoubt()) outcome.Line += kMayBeDuplicated;
  return outcome;
}

int32_t TVelConvertPhase::SharedObject(const std::string& step, const std::string& what,
                                       const std::function<int32_t()>& create) {
  TVelJournalRecord known;
  if (run_.Journal) known = run_.Journal->Record(info_.Banner, kSharedKey);
  TVelRecordSteps steps(run_, info_.Banner, kSharedKey, {}, std::move(known), 0);
  const int32_t id = steps.Create(step, what, create);
  if (steps.InDoubt()) run_.Monitor.AddInDoubtObject(what);
  return id;
}
