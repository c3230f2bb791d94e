/*
 * The RPCP transport on top of TVelRpcpConnection. Each operation connects lazily and fills
 * request_ from the client's settings. It writes the encoded header line and any body between
 * BeginWrite and EndWrite, then reads and checks the response header into response_ before reading
 * a body. A failure anywhere disconnects so the next operation starts on a fresh connection, and
 * without KeepAlive a success disconnects too. connectionLock_ lets Abort reach the connection
 * from another thread while the owning thread swaps the pointer.
 */
#include "rpc/client/vel_rpcpclient.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "text/vel_tempfile.h"
#include "text/vel_utils.h"

namespace {

constexpr int32_t kStatusOk = 200;
constexpr int32_t kStatusUploaded = 204;

[[noreturn]] void ThrowInvalidResponseHeader() {
  throw std::runtime_error("Invalid response header");
}

}  // namespace

TVelRpcpClient::TVelRpcpClient() : TVelRpcClient(0) {
  Port = DefaultPort;
}

TVelRpcpClient::~TVelRpcpClient() {
  Disconnect();
}

void TVelRpcpClient::Connect() {
  if (connection_) return;
  // Runs before any socket exists, so a trust setting without TLS fails without contacting the
  // server.
  CheckTrustNeedsTls(UseTls, Trust);
  // Cleared before the new connection is built, so a failure while building it leaves no
  // certificate from an earlier handshake.
  PeerCertificate = TVelPeerCertificate();
  auto connection = std::make_unique<TVelRpcpConnection>(UseTls, Trust);
  // The callbacks are looked up at each notification, so clearing them takes effect at once.
  connection->OnWorkBegin = [this](TVelWorkMode mode, int64_t total) {
    NotifyWorkBegin(mode, total);
  };
  connection->OnWork = [this](TVelWorkMode mode, int64_t count) { NotifyWork(mode, count); };
  connection->OnWorkEnd = [this](TVelWorkMode) { NotifyWorkEnd(); };
  connection->SetTimeouts(ConnectTimeout, ReadTimeout);
  {
    std::lock_guard lock(connectionLock_);
    // Published under the lock before connecting, so Abort can interrupt a connect that is still
    // waiting.
    connection_ = std::move(connection);
  }
  // A bracketed host such as "[::1]" goes out as "::1" with ipv6 set; "[]" is too short and is
  // passed as it stands.
  const bool ipv6 = Host.size() >= 3 && Host.front() == '[' && Host.back() == ']';
  try {
    connection_->Connect(ipv6 ? Host.substr(1, Host.size() - 2) : Host, ipv6, Port);
  } catch (...) {
    PeerCertificate = connection_->PeerCertificate();
    throw;
  }
  PeerCertificate = connection_->PeerCertificate();
}

void TVelRpcpClient::Disconnect() {
  std::unique_ptr<TVelRpcpConnection> connection;
  {
    std::lock_guard lock(connectionLock_);
    // The pointer is moved out under the lock and closed afterwards, so Abort finds either the
    // live connection or none.
    connection = std::move(connection_);
  }
  if (connection) connection->Close();
}

bool TVelRpcpClient::IsConnected() {
  if (!connection_) return false;
  try {
    return connection_->IsConnected();
  } catch (...) {
    return false;
  }
}

void TVelRpcpClient::Abort() {
  std::lock_guard lock(connectionLock_);
  if (connection_) connection_->Interrupt();
}

void TVelRpcpClient::FillRequest(uint8_t command, const std::string& method,
                                 const std::string& fileName, int64_t contentLength) {
  request_.Clear();
  request_.Command = command;
  request_.Compressed = Compression;
  request_.KeepAlive = KeepAlive;
  request_.ContentLength = static_cast<int32_t>(contentLength);
  request_.Method = method;
  request_.FileName = fileName;
  // Credentials enter the header only when Authenticate is set; otherwise Clear leaves them empty.
  if (Authenticate) {
    request_.Username = Username;
    request_.Password = Password;
  }
  request_.Client = ClientAgent();
  request_.Timeout = ReadTimeout;
}

std::string TVelRpcpClient::EncodeRequest() const {
  std::string line;
  if (!request_.Encode(line)) throw std::runtime_error("Invalid request header");
  line.push_back('\n');
  return line;
}

void TVelRpcpClient::ReadResponseHeader() {
  std::string line;
  // No line in time leaves it empty, which does not decode.
  connection_->ReadLine(line);
  if (!response_.Decode(line) || response_.Version != "1.0" ||
      response_.Command != TVelRpcpHeader::cmdResponse) {
    ThrowInvalidResponseHeader();
  }
}

std::string TVelRpcpClient::ReadResponseBody() {
  // A negative length is no length at all: the stream can no longer be trusted.
  if (response_.ContentLength < 0) ThrowInvalidResponseHeader();
  if (response_.ContentLength > MaxResponseBody) {
    throw std::runtime_error("Response body of " + std::to_string(response_.ContentLength) +
                             " bytes exceeds the limit of " + std::to_string(MaxResponseBody) +
                             " bytes");
  }
  std::string body;
  connection_->ReadExact(response_.ContentLength, body);
  return body;
}

std::string TVelRpcpClient::Call(const std::string& method, const std::string& params) {
  // Compressed into a copy; sent as it is without one.
  const std::string packed = Compression ? EncodeRequestBody(params) : std::string();
  const std::string& body = Compression ? packed : params;
  try {
    Connect();
    FillRequest(TVelRpcpHeader::cmdCall, method, std::string(), static_cast<int64_t>(body.size()));
    const std::string head = EncodeRequest();
    // The announced total covers header and body, so the write progress events span both.
    connection_->BeginWrite(static_cast<int64_t>(head.size() + body.size()));
    connection_->Write(head);
    connection_->Write(body);
    connection_->EndWrite();

    ReadResponseHeader();
    // A status other than 200 raises before any body is read, and the catch below disconnects,
    // dropping whatever body followed.
    if (response_.Status != kStatusOk) VelRaiseServerFault(response_.Status, response_.Message);
    std::string result;
    // A zero length leaves result empty, and no decompression is tried even when the response is
    // marked compressed.
    if (response_.ContentLength != 0) {
      result = ReadResponseBody();
      if (response_.Compressed) result = DecompressBody(result);
    }
    if (!KeepAlive) Disconnect();
    return result;
  } catch (...) {
    Disconnect();
    throw;
  }
}

void TVelRpcpClient::UploadFile(const std::string& target, const std::string& fileName,
                                bool convert, TDateTime created, bool antivirus) {
  CheckUploadFile(fileName);
  const std::string targetText = UploadTargetText(target, convert, created, antivirus);
  // With compression this holds the compressed copy and sendName points at it; otherwise the
  // original file is read directly.
  const TVelTempFile compressed(Compression ? CompressFileToTemp(fileName) : std::string());
  const std::string& sendName = Compression ? compressed.Name() : fileName;
  try {
    Connect();
    std::ifstream file(sendName, std::ios::binary);
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(sendName, sizeError);
    if (!file || sizeError) throw std::runtime_error("Cannot read file \"" + sendName + "\"");
    if (size > static_cast<uintmax_t>(std::numeric_limits<int32_t>::max())) {
      throw std::runtime_error("File \"" + fileName + "\" is too large to send");
    }
    FillRequest(TVelRpcpHeader::cmdUpload, targetText,
                std::filesystem::path(fileName).filename().string(), static_cast<int64_t>(size));
    const std::string head = EncodeRequest();
    connection_->BeginWrite(static_cast<int64_t>(head.size() + size));
    connection_->Write(head);
    constexpr size_t chunkSize = TVelRpcpConnection::BufferSize;
    // The chunk is left uninitialized because each read overwrites it before use.
    const auto chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
    uintmax_t sent = 0;
    while (sent < size) {
      file.read(chunk.get(), static_cast<std::streamsize>(chunkSize));
      const auto got = static_cast<size_t>(file.gcount());
      // A read that yields nothing before size bytes were sent means the file ended or failed
      // early; raising here stops an endless loop.
      if (got == 0) throw std::runtime_error("Cannot read file \"" + sendName + "\"");
      connection_->Write(std::string_view(chunk.get(), got));
      sent += got;
    }
    connection_->EndWrite();

    ReadResponseHeader();
    // An upload succeeds with 204, not 200; any other status is a fault.
    if (response_.Status != kStatusUploaded)
      VelRaiseServerFault(response_.Status, response_.Message);
    // An upload answer carries no body; one that does would put the next exchange out of step.
    if (response_.ContentLength > 0)
      connection_->ReadExact(response_.ContentLength, [](std::string_view) {});
    if (!KeepAlive) Disconnect();
  } catch (...) {
    Disconnect();
    throw;
  }
}

std::string TVelRpcpClient::DownloadFile(const std::string& target, std::string& remoteFileName) {
  try {
    Connect();
    FillRequest(TVelRpcpHeader::cmdDownload, target, std::string(), 0);
    // The temporary name is made before the request is written, so an unusable DataDirectory fails
    // before anything is sent.
    TVelTempFile tempFile(NewTempFileName());
    const std::string head = EncodeRequest();
    connection_->BeginWrite(static_cast<int64_t>(head.size()));
    connection_->Write(head);
    connection_->EndWrite();

    ReadResponseHeader();
    if (response_.Status != kStatusOk) VelRaiseServerFault(response_.Status, response_.Message);
    if (response_.ContentLength < 0) ThrowInvalidResponseHeader();
    remoteFileName = response_.FileName;
    {
      std::ofstream out(tempFile.Name(), std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("Cannot create file \"" + tempFile.Name() + "\"");
      // The body streams to disk piece by piece, so MaxResponseBody does not apply and memory use
      // stays at one buffer.
      connection_->ReadExact(response_.ContentLength, [&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      });
      out.close();
      if (!out) throw std::runtime_error("Cannot write file \"" + tempFile.Name() + "\"");
    }
    // An empty body is empty data, as with compressed texts.
    if (response_.Compressed && response_.ContentLength > 0) {
      // The received data is copied aside and decompressed from that copy back into tempFile, so
      // the returned path stays the same.
      const TVelTempFile copy(NewTempFileName());
      if (!CopyFileContents(tempFile.Name(), copy.Name()) ||
          !ZDecompressFile(copy.Name(), tempFile.Name())) {
        throw std::runtime_error("Error decompressing file");
      }
    }
    if (!KeepAlive) Disconnect();
    // Release returns the name and ends tempFile's hold on it, leaving the file to the caller.
    return tempFile.Release();
  } catch (...) {
    Disconnect();
    throw;
  }
}
