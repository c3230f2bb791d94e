// What every transport of the simulator hands to the one service behind them, and what it gets
// back. Bodies are plain (transports undo and apply compression themselves).
#pragma once

#include <cstdint>
#include <string>

enum class TSimCommand { scDownload = 1, scUpload = 2, scCall = 3 };

struct TSimCall {
  TSimCommand Command = TSimCommand::scCall;
  // Method name of a call, upload target text, or download target.
  std::string Method;
  // Name of an uploaded file.
  std::string FileName;
  std::string Username;
  std::string Password;
  std::string Body;
  // 0 binary (RPCP), 1 XML-RPC, 2 JSON: the form of Body and of the reply's body.
  uint8_t Format = 0;
};

struct TSimReply {
  // 200 for calls and downloads, 204 for uploads; anything else is a fault with Message.
  int32_t Status = 200;
  std::string Message;
  std::string Body;
  // Name of a downloaded file.
  std::string FileName;

  static TSimReply Fault(int32_t status, std::string message) {
    TSimReply reply;
    reply.Status = status;
    reply.Message = std::move(message);
    return reply;
  }
};

class TSimService {
 public:
  virtual ~TSimService() = default;
  // Safe to call from many connection threads at once. The service may take the call's body.
  virtual TSimReply Handle(TSimCall& call) = 0;
};
