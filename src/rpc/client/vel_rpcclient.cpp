/*
 * Shared helpers that the transports call around a request: the upload target query text, optional
 * body compression, temporary file names under DataDirectory, compressed copies of upload files, a
 * TLS precondition check and the progress callbacks. Nothing here opens a connection; subclasses
 * call these before and during their own exchanges.
 */
#include "rpc/client/vel_rpcclient.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "text/vel_utils.h"

std::string TVelRpcClient::UploadTargetText(std::string_view target, bool convert,
                                            TDateTime created, bool antivirus) {
  std::string text(target);
  text += "?convert=";
  text += convert ? "-1" : "0";
  text += "&antivirus=";
  text += antivirus ? "-1" : "0";
  // No date (0, or a value that is none) leaves the server's own time.
  if (created.Value > 0 && IsValidDateTime(created)) {
    text += "&created=";
    text += DateTimeToText(created);
  }
  return text;
}

std::string TVelRpcClient::EncodeRequestBody(std::string body) const {
  if (!Compression) return body;
  return ZCompressText(body);
}

std::string TVelRpcClient::DecompressBody(std::string_view body) {
  return ZDecompressText(body);
}

void TVelRpcClient::CheckUploadFile(const std::string& fileName) {
  std::error_code error;
  // The error_code overload keeps a filesystem failure, such as a denied permission, from throwing
  // its own exception, so any failure reads as a missing file.
  if (!std::filesystem::is_regular_file(fileName, error)) {
    throw std::runtime_error("File \"" + fileName + "\" does not exist");
  }
}

std::string TVelRpcClient::NewTempFileName() const {
  if (DataDirectory.empty() || !ForceFolder(DataDirectory)) {
    throw std::runtime_error("Invalid data directory");
  }
  std::string id = NewUniqueId();
  for (char& c : id) {
    // Adding 32 maps ASCII upper-case letters to lower case and leaves digits and other characters
    // alone; for example 'A' (65) becomes 'a' (97).
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return DataDirectory + id + ".tmp";
}

std::string TVelRpcClient::CompressFileToTemp(const std::string& fileName) const {
  const std::string tempName = NewTempFileName();
  // done ends true only if both streams opened, compression reported success and the flush left
  // dest good; the inner scope closes both files before the temporary file may be deleted.
  bool done = false;
  {
    std::fstream source(fileName, std::ios::in | std::ios::binary);
    std::fstream dest(tempName, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (source && dest) done = ZCompressStream(source, dest);
    if (dest) dest.flush();
    done = done && static_cast<bool>(dest);
  }
  if (!done) {
    DeleteFileSafe(tempName);
    throw std::runtime_error("Error compressing file");
  }
  return tempName;
}

void TVelRpcClient::CheckTrustNeedsTls(bool useTls, const TVelTlsTrust& trust) {
  if (trust.IsSet() && !useTls) {
    throw std::runtime_error("The server's certificate is to be checked against " +
                             trust.Describe() +
                             ", but the connection is not encrypted (TLS is off)");
  }
}

namespace {

int32_t ClampCount(int64_t count) {
  // Negative counts become 0 and counts above 2147483647 are capped; a 5 GiB total of 5368709120
  // reports as 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void TVelRpcClient::NotifyWorkBegin(TVelWorkMode mode, int64_t total) {
  if (OnWorkBegin) OnWorkBegin(*this, mode, ClampCount(total));
}

void TVelRpcClient::NotifyWork(TVelWorkMode mode, int64_t count) {
  if (OnWork) OnWork(*this, mode, ClampCount(count));
}

void TVelRpcClient::NotifyWorkEnd() {
  if (OnWorkEnd) OnWorkEnd(*this);
}
