// Compression in the zlib format (RFC 1950) at level 1, as the server expects it.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "text/vel_format.h"
#include "text/vel_utils.h"

namespace {

constexpr size_t kChunk = 32768;

class TDeflater {
 public:
  TDeflater() {
    if (deflateInit(&stream_, 1) != Z_OK) throw std::runtime_error("zlib: deflateInit failed");
  }
  ~TDeflater() { deflateEnd(&stream_); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // Compresses input (all of it) and passes each produced chunk to sink.
  template <typename Sink>
  void Feed(std::string_view input, bool finish, Sink&& sink) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    std::array<char, kChunk> out;
    int rc;
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(out.data());
      stream_.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib: deflate failed");
      sink(std::string_view(out.data(), out.size() - stream_.avail_out));
    } while (stream_.avail_out == 0 || (finish && rc != Z_STREAM_END));
  }

 private:
  z_stream stream_{};
};

// Output beyond the caller's limit; callers see it as an EZDecompressionError.
class EZSizeLimit : public EZDecompressionError {
 public:
  using EZDecompressionError::EZDecompressionError;
};

class TInflater {
 public:
  explicit TInflater(uint64_t maxSize) : maxSize_(maxSize) {
    if (inflateInit(&stream_) != Z_OK) throw EZDecompressionError("zlib: inflateInit failed");
  }
  ~TInflater() { inflateEnd(&stream_); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  bool Finished() const { return finished_; }

  // Inflates input and passes each produced chunk to sink; raises on a corrupt stream and as
  // soon as the output passes the limit (before that chunk reaches sink). Input after the end
  // of the stream is ignored.
  template <typename Sink>
  void Feed(std::string_view input, Sink&& sink) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    std::array<char, kChunk> out;
    // Also with all input taken, a full output buffer means that more output may be pending.
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(out.data());
      stream_.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
        throw EZDecompressionError(
            VelFormat("zlib: %s", {stream_.msg ? stream_.msg : "data error"}));
      }
      const size_t produced = out.size() - stream_.avail_out;
      total_ += produced;
      if (total_ > maxSize_) {
        throw EZSizeLimit("Decompressed data exceeds the limit of " + std::to_string(maxSize_) +
                          " bytes");
      }
      sink(std::string_view(out.data(), produced));
      if (rc == Z_STREAM_END) finished_ = true;
      if (rc == Z_BUF_ERROR) break;  // no progress possible: more input needed
    } while (!finished_ && (stream_.avail_in > 0 || stream_.avail_out == 0));
  }

 private:
  z_stream stream_{};
  uint64_t maxSize_;
  uint64_t total_ = 0;
  bool finished_ = false;
};

[[noreturn]] void ThrowTruncated() {
  throw EZDecompressionError("zlib: unexpected end of data");
}

}  // namespace

std::string ZCompressText(std::string_view data) {
  if (data.empty()) return {};
  std::string out;
  out.reserve(compressBound(static_cast<uLong>(data.size())));
  TDeflater deflater;
  // Large inputs go in pieces: avail_in is 32 bits wide.
  constexpr size_t kPiece = size_t{1} << 30;
  do {
    const std::string_view piece = data.substr(0, kPiece);
    data.remove_prefix(piece.size());
    deflater.Feed(piece, data.empty(), [&](std::string_view chunk) { out.append(chunk); });
  } while (!data.empty());
  return out;
}

std::string ZDecompressText(std::string_view data, size_t maxSize) {
  if (data.empty()) return {};
  std::string out;
  out.reserve(std::min(data.size() * 3, maxSize));
  TInflater inflater(maxSize);
  constexpr size_t kPiece = size_t{1} << 30;
  while (!data.empty() && !inflater.Finished()) {
    const std::string_view piece = data.substr(0, kPiece);
    data.remove_prefix(piece.size());
    inflater.Feed(piece, [&](std::string_view chunk) { out.append(chunk); });
  }
  if (!inflater.Finished()) ThrowTruncated();
  return out;
}

bool ZCompressStream(std::iostream& source, std::iostream& dest) {
  try {
    source.clear();
    dest.clear();
    source.seekg(0);
    dest.seekp(0);
    if (!source || !dest) return false;
    TDeflater deflater;
    std::array<char, kChunk> buffer;
    bool ok = true;
    auto write = [&](std::string_view chunk) {
      dest.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      if (!dest) ok = false;
    };
    for (;;) {
      source.read(buffer.data(), buffer.size());
      const auto n = static_cast<size_t>(source.gcount());
      if (source.bad()) return false;
      const bool last = source.eof();
      deflater.Feed(std::string_view(buffer.data(), n), last, write);
      if (!ok) return false;
      if (last) break;
    }
    dest.flush();
    return static_cast<bool>(dest);
  } catch (const std::exception&) {
    return false;
  }
}

bool ZDecompressFile(const std::string& sourceFile, const std::string& destFile, uint64_t maxSize) {
  try {
    std::ifstream in(sourceFile, std::ios::binary);
    if (!in) return false;
    std::error_code error;
    if (std::filesystem::equivalent(sourceFile, destFile, error)) return false;
    bool ok = false;
    {
      std::ofstream out(destFile, std::ios::binary | std::ios::trunc);
      if (!out) return false;
      TInflater inflater(maxSize);
      std::array<char, kChunk> buffer;
      while (!inflater.Finished()) {
        in.read(buffer.data(), buffer.size());
        const auto n = static_cast<size_t>(in.gcount());
        if (in.bad() || n == 0) break;
        inflater.Feed(std::string_view(buffer.data(), n), [&](std::string_view chunk) {
          out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        });
        if (!out) break;
      }
      out.close();
      ok = inflater.Finished() && !out.fail();
    }
    // A partial result is no result: nobody should take it for the file.
    if (!ok) DeleteFileSafe(destFile);
    return ok;
  } catch (const EZSizeLimit&) {
    // Unlike a corrupt stream this is worth its own message.
    DeleteFileSafe(destFile);
    throw;
  } catch (const std::exception&) {
    DeleteFileSafe(destFile);
    return false;
  }
}
