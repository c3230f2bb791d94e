/*
 * Accepts loopback TCP connections and serves each one on its own thread until stopped. The
 * constructor makes a non-blocking pipe and a listening socket, and reads back the bound port.
 * Stop writes one byte to the pipe, and since nobody drains it, the read end stays readable. That
 * ends Run's poll and every SimConnection wait that watches the pipe. Reap joins the threads whose
 * Serve has returned; with all set, it first shuts down every unfinished client socket so blocked
 * threads wake.
 */
#include "sim_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sim_connection.h"

namespace tdssim {

namespace {

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

SimServer::SimServer(SimOptions options) : options_(std::move(options)) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError("pipe");
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw SystemError("socket");
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw SystemError("bind to 127.0.0.1:" + std::to_string(options_.port));
  if (::listen(listenFd_, 64) != 0) throw SystemError("listen");
  // With port 0 the kernel chooses the port; this reads back the real one for Port.
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

SimServer::~SimServer() {
  // Covers a Run that never ran or ended by exception; after a normal Run the list is already
  // empty.
  Reap(true);
  for (const int fd : {listenFd_, wakeRead_, wakeWrite_})
    if (fd >= 0) ::close(fd);
}

void SimServer::Stop() {
  const char byte = 1;
  // write is async-signal-safe. A failure, such as a full pipe after many stops, is ignored, since
  // the pipe is then already readable.
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
}

void SimServer::Run() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    // The one-second timeout reaps finished connections even when nothing arrives.
    const int ready = ::poll(fds, 2, 1000);
    if (ready < 0 && errno != EINTR) throw SystemError("poll");
    // Tested before accepting, so a stop wins over pending connections.
    if (fds[1].revents & POLLIN) break;
    Reap(false);
    if (ready <= 0 || !(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    // The raw pointer stays valid because the Client lives on the heap and its list entry is
    // erased only after its thread is joined.
    Client* raw = client.get();
    const uint16_t spid = nextSpid_++;
    raw->thread = std::thread([this, raw, spid] {
      SimConnection(raw->fd, wakeRead_, options_, spid).Serve();
      // Set after Serve returns, so Reap(false) joins only threads that are done.
      raw->finished = true;
    });
    clients_.push_back(std::move(client));
  }
  ::close(listenFd_);
  listenFd_ = -1;
  Reap(true);
}

void SimServer::Reap(bool all) {
  for (auto it = clients_.begin(); it != clients_.end();) {
    Client& c = **it;
    if (!all && !c.finished) {
      ++it;
      continue;
    }
    // Wakes a thread that waits for its client.
    if (!c.finished) ::shutdown(c.fd, SHUT_RDWR);
    if (c.thread.joinable()) c.thread.join();
    ::close(c.fd);
    it = clients_.erase(it);
  }
}

}  // namespace tdssim
