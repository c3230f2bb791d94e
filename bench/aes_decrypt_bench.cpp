// DecryptStream throughput beside a bare EVP AES-256-CBC loop over the same buffer, which is the
// limit: the counter "of_bare_evp" is the stream's share of that limit.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <ctime>
#include <istream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "../tests/support/vel_encrypt.h"
#include "rpc/client/vel_aes256.h"

namespace {

// Streams over fixed memory, so that the measurement holds no copying of its own.
class MemoryIn : public std::streambuf {
 public:
  explicit MemoryIn(const std::string& data) {
    char* p = const_cast<char*>(data.data());
    setg(p, p, p + data.size());
  }

 protected:
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    setg(eback(), eback() + pos, egptr());
    return pos;
  }
};
class MemoryOut : public std::streambuf {
 public:
  explicit MemoryOut(std::vector<char>& buffer) : buffer_(buffer) { Reset(); }
  void Reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

 private:
  std::vector<char>& buffer_;
};

struct Input {
  TVelAes256 cipher{"bench password", "bench salt"};
  std::string encrypted;
  explicit Input(size_t size) {
    std::mt19937_64 gen(1);
    std::string plain(size, '\0');
    for (auto& c : plain)
      c = static_cast<char>(gen());
    encrypted = vel_test::AesEncrypt(cipher, plain);
  }
};

// The limit: one context, 64 KiB updates straight from and into memory.
void BareEvp(const Input& in, std::vector<unsigned char>& out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, in.cipher.Key().data(),
                     in.cipher.Vector().data());
  const auto* src = reinterpret_cast<const unsigned char*>(in.encrypted.data());
  size_t written = 0;
  for (size_t pos = 0; pos < in.encrypted.size(); pos += TVelAes256::ChunkSize) {
    const int part = static_cast<int>(std::min(TVelAes256::ChunkSize, in.encrypted.size() - pos));
    int len = 0;
    EVP_DecryptUpdate(ctx, out.data() + written, &len, src + pos, part);
    written += static_cast<size_t>(len);
  }
  int len = 0;
  EVP_DecryptFinal_ex(ctx, out.data() + written, &len);
  EVP_CIPHER_CTX_free(ctx);
  benchmark::DoNotOptimize(out.data());
}

void BM_BareEvp(benchmark::State& state) {
  const Input in(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> out(in.encrypted.size() + 16);
  for (auto _ : state)
    BareEvp(in, out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.encrypted.size()));
}

// Time this thread spent on the processor: the other processes of a busy machine stay out of the
// ratio.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_DecryptStream(benchmark::State& state) {
  const Input in(static_cast<size_t>(state.range(0)));
  std::vector<char> outBuffer(in.encrypted.size() + 16);
  std::vector<unsigned char> evpBuffer(in.encrypted.size() + 16);
  // The streams are the caller's; only the decryption is measured.
  MemoryIn inBuf(in.encrypted);
  MemoryOut outBuf(outBuffer);
  std::istream source(&inBuf);
  std::ostream dest(&outBuf);
  double streamTime = 0, evpTime = 0;
  for (auto _ : state) {
    source.clear();
    source.seekg(0);
    outBuf.Reset();
    const double t0 = ThreadSeconds();
    in.cipher.DecryptStream(source, dest);
    const double t1 = ThreadSeconds();
    state.PauseTiming();
    BareEvp(in, evpBuffer);  // the same work, the limit, measured beside it
    const double t2 = ThreadSeconds();
    state.ResumeTiming();
    streamTime += t1 - t0;
    evpTime += t2 - t1;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.encrypted.size()));
  state.counters["of_bare_evp"] = evpTime / streamTime;
}

BENCHMARK(BM_BareEvp)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(BM_DecryptStream)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace
