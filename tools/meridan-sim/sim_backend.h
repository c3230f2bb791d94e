// The one service behind every transport of the simulator: authentication, injected faults,
// the in-memory store and the JSON snapshot of it.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>

#include "sim_service.h"
#include "sim_store.h"

struct TSimBackendOptions {
  std::string User;
  std::string Password;
  // Calls whose method name (or upload or download target) matches are refused with FailStatus.
  std::optional<std::regex> FailMethod;
  int32_t FailStatus = 500;
  std::string FailMessage = "Refused by the simulator";
  // New, imported or changed records whose name or subject matches are refused with FailStatus,
  // as are attachments whose file name matches.
  std::optional<std::regex> FailRecord;
  // The installation's name in the server information.
  std::string Hostname;
};

class TSimBackend : public TSimService {
 public:
  explicit TSimBackend(TSimBackendOptions options);
  TSimReply Handle(TSimCall& call) override;
  // Everything the store holds, as indented JSON text.
  std::string DumpJson() const;

 private:
  struct TFile {
    std::string Name;
    std::string Data;
    std::string Target;  // the upload target text as it arrived
  };

  bool Authenticated(const TSimCall& call) const;
  TSimReply Upload(const TSimCall& call);
  TSimReply Download(const TSimCall& call);
  TSimReply Call(TSimCall& call);

  const TSimBackendOptions options_;
  mutable std::mutex mutex_;
  std::atomic<int64_t> requests_{0};
  // Requests per remote method, upload or download target (see CountedName).
  std::map<std::string, int64_t> calls_;
  std::map<std::string, TFile> files_;
  TSimStore store_;
};
