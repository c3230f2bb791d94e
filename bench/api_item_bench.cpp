// The record the migration sends most: a detailed item with every field filled and a 10 KiB HTML
// body, written as the request of "RpcItems.New" and read back, in each of the three wire forms;
// bytes per second of the encoded form.
#include <benchmark/benchmark.h>

#include <string>

#include "rpc/api/rpc_itemslib_types.h"
#include "rpc/values/vel_rpcfill.h"

namespace {

using rpc_itemslib::TRpcDetailedItem;

std::string HtmlBody() {
  std::string html = "<html><head><title>Ticket</title></head><body>\r\n";
  for (int i = 0; html.size() < 10 * 1024; ++i) {
    html += "<p>Sehr geehrte Damen und Herren, Lieferung Nr. " + std::to_string(i) +
            " ist unvollst\xE4ndig &amp; besch\xE4"
            "digt (12,50 \x80).</p>\r\n";
  }
  return html + "</body></html>";
}

void FillItem(TRpcDetailedItem& item) {
  FillForTest(item, 11);
  item.Properties->Email->ViewData = HtmlBody();
}

void WriteNew(benchmark::State& state, uint8_t format) {
  TRpcDetailedItem item;
  FillItem(item);
  size_t bytes = 0;
  for (auto _ : state) {
    rpc_itemslib::TRpcItemsNew call(0);
    call.Item.reset(&item);
    call.CreateLocked = true;
    const std::string text = call.SaveToString(format);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void ReadItem(benchmark::State& state, uint8_t format) {
  TRpcDetailedItem item;
  FillItem(item);
  const std::string text = item.SaveToString(format);
  for (auto _ : state) {
    TRpcDetailedItem copy;
    copy.LoadFromString(format, text, 1);
    benchmark::DoNotOptimize(copy.Properties->Email->ViewData.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(WriteNew, binary, VEL_RPC_BINARY);
BENCHMARK_CAPTURE(ReadItem, binary, VEL_RPC_BINARY);
BENCHMARK_CAPTURE(WriteNew, xml, VEL_RPC_XML);
BENCHMARK_CAPTURE(ReadItem, xml, VEL_RPC_XML);
BENCHMARK_CAPTURE(WriteNew, json, VEL_RPC_JSON);
BENCHMARK_CAPTURE(ReadItem, json, VEL_RPC_JSON);
