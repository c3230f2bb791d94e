/*
 * Accepts TCP connections on one port and runs the serve callback for each on its own thread. Each
 * thread sits in connections_ with a duplicated descriptor, so Stop can shut every socket down
 * from outside. ReapFinished joins the threads whose connections have ended. mutex_ guards
 * connections_, and together with stopSignal_ it also guards the Sleep waits that Stop cuts short.
 */
#include "sim_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/v6_only.hpp>
#include <chrono>

namespace asio = boost::asio;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

TSimListener::TSimListener(TServe serve) : serve_(std::move(serve)), acceptor_(io_) {}

TSimListener::~TSimListener() {
  Stop();
}

void TSimListener::Start(const std::string& address, uint16_t port) {
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
  if (endpoint.protocol() == tcp::v6()) acceptor_.set_option(asio::ip::v6_only(true));
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  // Read back from the socket, so a requested port of 0 yields the port the system picked.
  port_ = acceptor_.local_endpoint().port();
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void TSimListener::Stop() {
  // Stop does nothing before Start or when called a second time, since the accept thread is
  // joinable only between Start and the first Stop.
  if (!acceptThread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  // Shutting the listening socket down wakes the blocked accept.
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  acceptThread_.join();
  error_code ignored;
  acceptor_.close(ignored);
  {
    std::lock_guard lock(mutex_);
    for (TConnection& c : connections_) {
      if (c.Watch >= 0) ::shutdown(c.Watch, SHUT_RDWR);
    }
  }
  ReapFinished(true);
}

bool TSimListener::Sleep(int32_t ms) {
  std::unique_lock lock(mutex_);
  return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms),
                               [this] { return stopping_.load(); });
}

void TSimListener::AcceptLoop() {
  while (!stopping_) {
    tcp::socket socket(io_);
    error_code ec;
    acceptor_.accept(socket, ec);
    if (stopping_) break;
    if (ec) {
      // A failed accept waits 10 ms before retrying, so a persistent error does not spin the
      // thread.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Answers go out whole at once, as a server that writes each answer in one piece expects.
    socket.set_option(tcp::no_delay(true), ec);
    ReapFinished(false);
    std::lock_guard lock(mutex_);
    TConnection& c = connections_.emplace_back();
    c.Watch = ::dup(socket.native_handle());
    // c stays valid for the thread because std::list never moves its elements.
    c.Thread = std::thread([this, &c, s = std::move(socket)]() mutable {
      serve_(std::move(s));
      // The duplicate keeps the socket alive: end it so that the peer sees the close now.
      std::lock_guard lock(mutex_);
      ::shutdown(c.Watch, SHUT_RDWR);
      ::close(c.Watch);
      c.Watch = -1;
      c.Finished = true;
    });
  }
}

void TSimListener::ReapFinished(bool all) {
  std::list<TConnection> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      const auto next = std::next(it);
      if (all || it->Finished) done.splice(done.end(), connections_, it);
      it = next;
    }
  }
  // Joined after the lock is released, because a finishing thread takes mutex_ to mark itself done
  // and would otherwise wait forever.
  for (TConnection& c : done)
    c.Thread.join();
}
