/*
 * Answers every request the simulator receives, as a MERIDAN server with one in-memory store.
 * Handle() first counts the request in total and under a name, then checks the login and the
 * --fail-method pattern, and only then hands the request to Upload(), Download() or Call(). Each
 * of these asks the store first and falls back to its own targets: SimFile uploads kept in files_,
 * SimData downloads of N bytes, and the Sim.Echo and Sim.Name diagnostic calls. The mutex guards
 * calls_ and files_, which the request handlers and DumpJson() share.
 */
#include "sim_backend.h"

#include <openssl/evp.h>

#include <cctype>

#include <nlohmann/json.hpp>

#include "text/vel_utils.h"

namespace {

constexpr std::string_view kFileTarget = "SimFile";
constexpr std::string_view kDataTarget = "SimData";

// The login name may carry the client's 32-hex-digit token and "-" in front of the user name.
std::string_view PlainUserName(std::string_view name) {
  // A 32-hex-digit token, "-", and "admin" (38 characters) gives "admin". The length must exceed
  // 33, so at least one character follows the dash.
  if (name.size() > 33 && name[32] == '-') {
    bool hex = true;
    for (size_t i = 0; i < 32; ++i)
      hex = hex && std::isxdigit(static_cast<unsigned char>(name[i]));
    if (hex) return name.substr(33);
  }
  return name;
}

// The target of an upload without its "?convert=..." part.
std::string_view TargetName(std::string_view target) {
  // Without a '?', find returns npos and the whole target is kept.
  return target.substr(0, target.find('?'));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The name a request is counted under: a call's method name; an upload's or a download's target
// without its query and its trailing number ("ItemNewAttachment" for every item).
std::string CountedName(const TSimCall& call) {
  // A call counts under its full method name; an upload or download target like
  // "ItemNewAttachment12?convert=x" first loses its query, then its trailing digits, and counts as
  // "ItemNewAttachment".
  if (call.Command == TSimCommand::scCall) return call.Method;
  std::string_view name = TargetName(call.Method);
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
    name.remove_suffix(1);
  return std::string(name);
}

}  // namespace

TSimBackend::TSimBackend(TSimBackendOptions options)
    : options_(std::move(options)),
      store_(options_.User, options_.FailRecord, options_.FailStatus, options_.FailMessage) {
  store_.Hostname = options_.Hostname;
}

bool TSimBackend::Authenticated(const TSimCall& call) const {
  return PlainUserName(call.Username) == options_.User && call.Password == options_.Password;
}

TSimReply TSimBackend::Handle(TSimCall& call) {
  // The total is taken before the login check, so refused logins count as well.
  ++requests_;
  {
    std::lock_guard lock(mutex_);
    ++calls_[CountedName(call)];
  }
  // The login is checked before --fail-method, so wrong credentials give 403 even for a method
  // that the pattern would refuse.
  if (!Authenticated(call)) {
    return TSimReply::Fault(403, "Login failed: wrong user name or password for \"" +
                                     std::string(PlainUserName(call.Username)) + "\"");
  }
  if (options_.FailMethod && std::regex_search(call.Method, *options_.FailMethod)) {
    return TSimReply::Fault(options_.FailStatus, options_.FailMessage);
  }
  switch (call.Command) {
    case TSimCommand::scUpload:
      return Upload(call);
    case TSimCommand::scDownload:
      return Download(call);
    case TSimCommand::scCall:
      break;
  }
  return Call(call);
}

TSimReply TSimBackend::Upload(const TSimCall& call) {
  TSimReply stored;
  // The store gets first chance at every upload; only targets it leaves go to SimFile.
  if (store_.Upload(call, stored)) return stored;
  const std::string_view target = TargetName(call.Method);
  if (!StartsWith(target, kFileTarget)) {
    return TSimReply::Fault(404, "Unknown upload target \"" + std::string(target) + "\"");
  }
  std::lock_guard lock(mutex_);
  // Keyed by the target without its query, so a second upload to the same key replaces the first;
  // the full method is kept as the file's target.
  files_[std::string(target)] = TFile{call.FileName, call.Body, call.Method};
  TSimReply reply;
  reply.Status = 204;
  return reply;
}

TSimReply TSimBackend::Download(const TSimCall& call) {
  TSimReply reply;
  if (store_.Download(call, reply)) return reply;
  if (StartsWith(call.Method, kDataTarget)) {
    // N bytes of a fixed pattern, for transfers of a chosen size.
    const std::string size(call.Method.substr(kDataTarget.size()));
    // strtoll reads "SimData5" as 5 and a non-numeric rest as 0, which gives an empty body. Sizes
    // above 2^30 bytes are refused.
    const long long n = std::strtoll(size.c_str(), nullptr, 10);
    if (n < 0 || n > (int64_t{1} << 30)) return TSimReply::Fault(400, "Invalid size");
    reply.Body.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < reply.Body.size(); ++i)
      reply.Body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    reply.FileName = "data" + size + ".bin";
    return reply;
  }
  std::lock_guard lock(mutex_);
  const auto it = files_.find(call.Method);
  if (it == files_.end()) return TSimReply::Fault(404, "File \"" + call.Method + "\" not found");
  reply.Body = it->second.Data;
  reply.FileName = it->second.Name;
  return reply;
}

TSimReply TSimBackend::Call(TSimCall& call) {
  // Diagnostic methods for transport tests.
  if (StartsWith(call.Method, "Sim.Echo")) {
    TSimReply reply;
    // The body is moved out of the request, which is why Call() takes the request by non-const
    // reference.
    reply.Body = std::move(call.Body);
    return reply;
  }
  if (StartsWith(call.Method, "Sim.Name")) {
    TSimReply reply;
    reply.Body = call.Method;
    return reply;
  }
  TSimReply reply;
  if (store_.Call(call, reply)) return reply;
  return TSimReply::Fault(404, "Unknown method \"" + call.Method + "\"");
}

// The store's own dump is the root; requests, calls and files are added to it, with names
// converted from CP1252 to UTF-8 for the JSON text.
std::string TSimBackend::DumpJson() const {
  using nlohmann::json;
  json root = store_.Dump();
  root["requests"] = requests_.load();
  json files = json::array();
  std::lock_guard lock(mutex_);
  json calls = json::object();
  for (const auto& [name, count] : calls_)
    calls[Cp1252ToUtf8(name)] = count;
  root["calls"] = std::move(calls);
  for (const auto& [key, file] : files_) {
    files.push_back({{"key", Cp1252ToUtf8(key)},
                     {"name", Cp1252ToUtf8(file.Name)},
                     {"target", Cp1252ToUtf8(file.Target)},
                     {"size", file.Data.size()},
                     {"sha256", SimSha256Hex(file.Data)}});
  }
  root["files"] = std::move(files);
  return root.dump(2) + "\n";
}
