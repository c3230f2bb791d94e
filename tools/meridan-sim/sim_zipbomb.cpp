/*
 * Deflates zero bytes at level 1, in 1 MiB pieces, into a single zlib stream. The number of pieces
 * is chosen so that the expanded size is always larger than ZMaxTextSize. SimZipBomb keeps the
 * result in a function-local static, so the stream is built once and then shared.
 */
#include "sim_zipbomb.h"

#include <zlib.h>

#include <stdexcept>

#include "text/vel_utils.h"

namespace {

std::string BuildZipBomb() {
  constexpr size_t kPiece = size_t{1} << 20;
  const std::string zeros(kPiece, '\0');
  std::string out;
  z_stream stream{};
  if (deflateInit(&stream, 1) != Z_OK) throw std::runtime_error("zlib: deflateInit failed");
  std::string buffer(kPiece, '\0');
  // Example: a limit of 100 MiB gives 101 pieces, which is 101 MiB of zeros.
  const size_t pieces = ZMaxTextSize / kPiece + 1;
  for (size_t i = 0; i < pieces; ++i) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    // Only the last piece is deflated with Z_FINISH, so the stream ends exactly once.
    const int flush = i + 1 == pieces ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      // The loop repeats while deflate fills the whole output buffer, since more output may still
      // be waiting. On the last piece it also repeats until Z_STREAM_END.
      rc = deflate(&stream, flush);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  deflateEnd(&stream);
  return out;
}

}  // namespace

const std::string& SimZipBomb() {
  static const std::string bomb = BuildZipBomb();
  return bomb;
}
