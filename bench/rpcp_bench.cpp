// RPCP calls on loopback against meridan-sim, beside a raw TCP exchange of the same request and
// response sizes with an in-process echo server, which is the limit: the same bytes, no header,
// no copies, both ends without Nagle's delay. The two take turns in going first, so that neither
// always finds the processor still busy with the other; the ratio is that of the median times,
// so that the pauses of a busy machine do not decide it.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/meridan_sim_process.h"
#include "rpc/client/vel_rpcpclient.h"

namespace {

const std::string kSimPath = TICKORA_BINARY_DIR "/tools/meridan-sim/meridan-sim";

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAll(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The answer of each side goes out at once, as RPCP's does.
void SetNoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

double Median(std::vector<double>& values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// A loopback server that answers every message of `size` bytes with as many bytes.
class TRawEcho {
 public:
  explicit TRawEcho(size_t size) : size_(size) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int fd = accept(listener_, nullptr, nullptr);
      SetNoDelay(fd);
      std::string buffer(size_, '\0');
      while (ReceiveAll(fd, buffer.data(), size_) && SendAll(fd, buffer.data(), size_)) {
      }
      close(fd);
    });
    client_ = socket(AF_INET, SOCK_STREAM, 0);
    SetNoDelay(client_);
    connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~TRawEcho() {
    shutdown(client_, SHUT_RDWR);
    close(client_);
    thread_.join();
    close(listener_);
  }
  void Exchange(std::string& buffer) {
    SendAll(client_, buffer.data(), size_);
    ReceiveAll(client_, buffer.data(), size_);
  }

 private:
  size_t size_;
  int listener_ = -1;
  int client_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

void BM_RpcpCallVersusRawExchange(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  TMeridanSimProcess sim(kSimPath, {"--user", "admin", "--password", "pw"});
  TVelRpcpClient client;
  client.Host = "127.0.0.1";
  client.Port = sim.Port();
  client.Authenticate = true;
  client.Username = "admin";
  client.Password = "pw";
  client.ReadTimeout = 30000;
  client.KeepAlive = true;
  const std::string body(size, 'b');
  TRawEcho raw(size);
  std::string buffer(size, 'r');

  using TClock = std::chrono::steady_clock;
  std::vector<double> rpcpTimes, rawTimes;
  std::string result;
  for (auto _ : state) {
    const auto rpcpCall = [&] {
      const auto start = TClock::now();
      result = client.Call("Sim.Echo", body);
      rpcpTimes.push_back(std::chrono::duration<double>(TClock::now() - start).count());
    };
    const auto rawExchange = [&] {
      const auto start = TClock::now();
      raw.Exchange(buffer);
      rawTimes.push_back(std::chrono::duration<double>(TClock::now() - start).count());
    };
    if (rpcpTimes.size() % 2 == 0) {
      rpcpCall();
      rawExchange();
    } else {
      rawExchange();
      rpcpCall();
    }
    benchmark::DoNotOptimize(result.data());
  }
  const auto exchanges = static_cast<int64_t>(rpcpTimes.size());
  const double rpcpSeconds = Median(rpcpTimes);
  const double rawSeconds = Median(rawTimes);
  state.counters["rpcp_calls_per_s"] = 1 / rpcpSeconds;
  state.counters["raw_exchanges_per_s"] = 1 / rawSeconds;
  state.counters["rpcp_to_raw_time_ratio"] = rpcpSeconds / rawSeconds;
  state.SetBytesProcessed(exchanges * static_cast<int64_t>(size) * 2);
}
BENCHMARK(BM_RpcpCallVersusRawExchange)
    ->Arg(16)
    ->Arg(1024)
    ->Arg(32768)
    ->Arg(1 << 20)
    ->UseRealTime();

}  // namespace
