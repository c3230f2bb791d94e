// Writing and reading a TRpcDetailedItem (every field filled, lists with elements, a 10 KiB HTML
// body in its first remark) in each of the three wire forms; bytes per second of the encoded form.
#include <benchmark/benchmark.h>

#include <string>

#include "rpc/api/rpc_itemslib_types.h"
#include "rpc/values/vel_rpcfill.h"
#include "rpc/values/vel_rpcjson.h"
#include "rpc/values/vel_rpcxml.h"

namespace {

using namespace rpc_itemslib;

std::string HtmlBody() {
  std::string html = "<html><head><title>Anfrage</title></head><body>\r\n";
  for (int i = 0; html.size() < 10 * 1024; ++i) {
    html += "<p>Sehr geehrte Damen und Herren, die Lieferung Nr. " + std::to_string(i) +
            " ist unvollst\xE4ndig &amp; besch\xE4"
            "digt &lt;Preis: 12,50 \x80&gt;.</p>\r\n";
  }
  return html + "</body></html>";
}

void FillBig(TRpcDetailedItem& record) {
  FillForTest(record, 42);
  record.Remarks->Items(0).Text = HtmlBody();
  for (int i = 0; i < 20; ++i) {
    FillForTest(record.Recipients->AddNew(), 100 + i);
    record.Classified->Add(i * 1000);
  }
}

void Write(benchmark::State& state, uint8_t format) {
  TRpcDetailedItem record;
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
  TRpcDetailedItem record;
  FillBig(record);
  // The call that carries the item, as the server reads it (an incoming parameter list).
  TRpcItemsImport outgoing(0);
  outgoing.Item.reset(&record);
  std::string text = outgoing.SaveToString(format);
  if (format == VEL_RPC_XML) {
    text = TVelRpcXmlRequest{"RpcItems.Import"}.Build(text);
  } else if (format == VEL_RPC_JSON) {
    text = TVelRpcJsonRequest{"RpcItems.Import"}.Build(text);
  }
  for (auto _ : state) {
    TRpcItemsImport incoming(1);
    incoming.LoadFromString(format, text, 1);
    benchmark::DoNotOptimize(incoming.Item->Remarks->Items(0).Text.data());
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
