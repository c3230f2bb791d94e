// Throughput of the conversions on the paths of every record: charset conversion of received
// text, Base64 of binary values, zlib of RPC bodies, and the id generator.
#include <benchmark/benchmark.h>

#include <string>

#include "text/vel_format.h"
#include "text/vel_utils.h"

namespace {

std::string SampleText(size_t size) {
  std::string text;
  // The literal is split after "\xFC" because a hex escape takes every hex digit that follows, so
  // "\xFCckfrage" would read "ckf" into the escape; each repetition is 55 bytes, so size 64 keeps
  // one whole sentence and the first 9 bytes of the next.
  while (text.size() < size)
    text +=
        "Sehr geehrte Damen und Herren, die R\xFC"
        "ckfrage zu \x80 42.\r\n";
  text.resize(size);
  return text;
}

// Bytes processed is iterations times range(0), the input size (64 bytes or 1 << 20 = 1048576), so
// the reported rate is in input bytes per second.
void BM_Cp1252ToUtf8(benchmark::State& state) {
  const std::string text = SampleText(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(Cp1252ToUtf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Cp1252ToUtf8)->Arg(64)->Arg(1 << 20);

void BM_Utf8ToCp1252(benchmark::State& state) {
  // The input is the converted sample, but the rate still counts range(0), the sample's size
  // before conversion, not text.size().
  const std::string text = Cp1252ToUtf8(SampleText(static_cast<size_t>(state.range(0))));
  for (auto _ : state)
    benchmark::DoNotOptimize(Utf8ToCp1252(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Utf8ToCp1252)->Arg(64)->Arg(1 << 20);

void BM_Utf8ToCp1252Ascii(benchmark::State& state) {
  // Pure 'a' input, as a comparison with the mixed sample of BM_Utf8ToCp1252.
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  for (auto _ : state)
    benchmark::DoNotOptimize(Utf8ToCp1252(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Utf8ToCp1252Ascii)->Arg(64)->Arg(1 << 20);

void BM_Base64Encode(benchmark::State& state) {
  const std::string data = SampleText(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(Base64Encode(data, false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Encode)->Arg(1 << 20);

void BM_Base64Decode(benchmark::State& state) {
  // Encoded once outside the loop; the rate counts range(0), the decoded size, not the longer
  // encoded text.
  const std::string text = Base64Encode(SampleText(static_cast<size_t>(state.range(0))), true);
  for (auto _ : state)
    benchmark::DoNotOptimize(Base64Decode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Decode)->Arg(1 << 20);

void BM_ZCompressText(benchmark::State& state) {
  const std::string data = SampleText(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(ZCompressText(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZCompressText)->Arg(1 << 20);

void BM_ZDecompressText(benchmark::State& state) {
  // Compressed once before the loop; the rate counts uncompressed bytes, the size the call
  // produces.
  const std::string data = ZCompressText(SampleText(static_cast<size_t>(state.range(0))));
  for (auto _ : state)
    benchmark::DoNotOptimize(ZDecompressText(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZDecompressText)->Arg(1 << 20);

// Without SetBytesProcessed this reports only the time per call.
void BM_NewUniqueHash(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(NewUniqueHash());
}
BENCHMARK(BM_NewUniqueHash);

// Fixed text and arguments, so only the formatting of one string and two integers is measured.
void BM_VelFormat(benchmark::State& state) {
  const std::string name = "Ticket 4711";
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        VelFormat("Ticket %s wird importiert (%d von %d) ...", {name, 17, 200}));
  }
}
BENCHMARK(BM_VelFormat);

}  // namespace
