// Unique identifiers and the single-instance guard.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "text/vel_utils.h"

namespace {

std::mt19937& Random() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

// Whole seconds since 2000-01-01 00:00 local time.
uint32_t LocalSecondsSince2000() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const TDateTime value =
      EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, 0});
  const TDateTime epoch = EncodeDateTime({2000, 1, 1, 0, 0, 0, 0});
  return static_cast<uint32_t>(std::llround((value.Value - epoch.Value) * 86400.0));
}

// CRC-16 of two bytes: reflected polynomial 0xA001, initial value 0xFFFF, no final inversion.
uint16_t Crc16(uint16_t value) {
  uint16_t crc = 0xFFFF;
  const unsigned char bytes[2] = {static_cast<unsigned char>(value),
                                  static_cast<unsigned char>(value >> 8)};
  for (const unsigned char b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// CRC-32 of the four bytes (little endian): zlib's CRC without its final inversion.
uint32_t Crc32NoFinal(uint32_t value) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  return ~static_cast<uint32_t>(crc32(0L, bytes, 4));
}

// The counter and time stamp of the identifier generator, under one process-wide lock.
struct TUniqueIdState {
  std::mutex lock;
  uint16_t counter = 0;  // 0: not started yet
  uint32_t second = 0;   // the second of the last identifier
  uint32_t usedInSecond = 0;
};

TUniqueIdState& UniqueIdState() {
  static TUniqueIdState state;
  return state;
}

}  // namespace

std::string NewUniqueId() {
  uint32_t seconds = 0;
  uint16_t counter = 0;
  {
    TUniqueIdState& state = UniqueIdState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.counter == 0) {
      state.counter = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 65534)(Random()));
    }
    seconds = LocalSecondsSince2000();
    if (seconds != state.second) {
      state.second = seconds;
      state.usedInSecond = 0;
    }
    // The counter takes 65535 values; more identifiers in one second would repeat one, so
    // the next identifier waits for the next second.
    while (state.usedInSecond >= 65535) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      seconds = LocalSecondsSince2000();
      if (seconds != state.second) {
        state.second = seconds;
        state.usedInSecond = 0;
      }
    }
    ++state.usedInSecond;
    counter = state.counter;
    state.counter = state.counter == 65535 ? 1 : static_cast<uint16_t>(state.counter + 1);
  }
  const uint64_t low = Crc32NoFinal(seconds);
  const uint64_t high =
      (static_cast<uint64_t>(std::uniform_int_distribution<int>(0, 11)(Random())) << 16) +
      Crc16(counter);
  uint64_t number = (high << 32) + low;
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string id(10, '0');
  for (char& digit : id) {
    digit = kDigits[number % 36];
    number /= 36;
  }
  return id;
}

std::string NewUniqueHash() {
  const std::string id = NewUniqueId();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(id.data(), id.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 digest failed");
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hash;
  for (unsigned int i = 0; i < length; ++i) {
    hash.push_back(kHex[digest[i] >> 4]);
    hash.push_back(kHex[digest[i] & 0x0F]);
  }
  return hash;
}

bool SingleInstanceCheck(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime && *runtime ? runtime : GetTempFolder();
  if (folder.back() != '/') folder.push_back('/');
  const std::string path = folder + SanitizeFileName(name, true, false) + ".lock";
  // The descriptor stays open, and so the lock held, until the process ends; the kernel
  // releases it also when the process dies.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "Cannot create lock file " + path);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw std::system_error(error, std::generic_category(), "Cannot lock " + path);
  }
  return true;
}
