// Writing and reading a big record (every field filled, lists with elements, a 10 KiB HTML body)
// in each of the three wire forms; bytes per second of the encoded form.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/rpc/values_records.h"
#include "rpc/values/vel_rpcfill.h"
#include "rpc/values/vel_rpcjson.h"
#include "rpc/values/vel_rpcxml.h"

namespace {

std::string HtmlBody() {
  std::string html = "<html><head><title>Anfrage</title></head><body>\r\n";
  for (int i = 0; html.size() < 10 * 1024; ++i) {
    html += "<p>Sehr geehrte Damen und Herren, die Lieferung Nr. " + std::to_string(i) +
            " ist unvollst\xE4ndig &amp; besch\xE4" "digt &lt;Preis: 12,50 \x80&gt;.</p>\r\n";
  }
  return html + "</body></html>";
}

void FillBig(TTestRecord& record) {
  FillForTest(record, 42);
  record.Body = HtmlBody();
  for (int i = 0; i < 20; ++i) {
    FillForTest(record.Recipients->AddNew(), 100 + i);
    record.Numbers->Add(i * 1000);
  }
}

void Write(benchmark::State& state, uint8_t format) {
  TTestRecord record;
  FillBig(record);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = record.SaveToString(format);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void Read(benchmark::State& state, uint8_t format) {
  TTestRecord record;
  FillBig(record);
  // The result of a call, as a response carries it.
  TTestItems_Get response(1);
  response.Return.reset(&record);
  std::string text = response.SaveToString(format);
  if (format == VEL_RPC_XML) {
    text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodResponse><params>" + text +
           "</params></methodResponse>";
  } else if (format == VEL_RPC_JSON) {
    text = "{\"version\":\"1.1\",\"result\":" + text + "}";
  }
  for (auto _ : state) {
    TTestItems_Get call(0);
    call.LoadFromString(format, text, 1);
    benchmark::DoNotOptimize(call.Return->Body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(Write, binary, VEL_RPC_BINARY);
BENCHMARK_CAPTURE(Read, binary, VEL_RPC_BINARY);
BENCHMARK_CAPTURE(Write, xml, VEL_RPC_XML);
BENCHMARK_CAPTURE(Read, xml, VEL_RPC_XML);
BENCHMARK_CAPTURE(Write, json, VEL_RPC_JSON);
BENCHMARK_CAPTURE(Read, json, VEL_RPC_JSON);
