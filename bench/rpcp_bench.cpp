// RPCP calls per second on loopback against meridan-sim, beside a raw TCP exchange of the same
// request and response sizes with an in-process echo server; the counters give both rates and
// their ratio in one run.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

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
      std::string buffer(size_, '\0');
      while (ReceiveAll(fd, buffer.data(), size_) && SendAll(fd, buffer.data(), size_)) {
      }
      close(fd);
    });
    client_ = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
  TClock::duration rpcpTime{}, rawTime{};
  int64_t exchanges = 0;
  for (auto _ : state) {
    const auto start = TClock::now();
    const std::string result = client.Call("Sim.Echo", body);
    const auto middle = TClock::now();
    raw.Exchange(buffer);
    rpcpTime += middle - start;
    rawTime += TClock::now() - middle;
    benchmark::DoNotOptimize(result.data());
    ++exchanges;
  }
  const double rpcpSeconds = std::chrono::duration<double>(rpcpTime).count();
  const double rawSeconds = std::chrono::duration<double>(rawTime).count();
  state.counters["rpcp_calls_per_s"] = exchanges / rpcpSeconds;
  state.counters["raw_exchanges_per_s"] = exchanges / rawSeconds;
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
