// The simulator's decoders of client input: packet framing, PRELOGIN, LOGIN7, SQL batch text,
// statement splitting and parameterizing, and the values it reads from SQLite (declared types,
// DATETIME text).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "database/sim_statements.h"
#include "protocol/sql_batch.h"
#include "protocol/tds_messages.h"
#include "protocol/tds_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  using namespace tdssim;
  try {
    DecodePrelogin(input);
  } catch (const ETdsProtocolError&) {
  }
  try {
    const TdsLogin7 login = DecodeLogin7(input);
    (void)login;
  } catch (const ETdsProtocolError&) {
  }
  for (const uint32_t version : {kTdsVersion74, 0x71000001u}) {
    try {
      const std::string text = DecodeSqlBatch(input, version);
      for (const SqlStatement& st : SplitSqlBatch(text))
        (void)st;
    } catch (const ETdsProtocolError&) {
    }
  }
  for (const SqlStatement& st : SplitSqlBatch(input))
    (void)st;
  // A statement without numbers to take out stays exactly as it was.
  const SimParameterizedSql parameterized = ParameterizeSql(input);
  if (parameterized.values.empty() && parameterized.text != input) __builtin_trap();
  (void)ParseSqlDateTime(input);
  (void)MapDeclaredType(input);
  // The same bytes as a packet stream, fed in uneven pieces as a socket may deliver them.
  try {
    TdsMessageReader reader(1 << 20);
    for (size_t at = 0; at < size;) {
      const size_t piece = 1 + (data[at] % 13);
      reader.Feed(input.substr(at, piece));
      at += piece;
      while (auto message = reader.Next())
        (void)message;
    }
  } catch (const ETdsProtocolError&) {
  }
  return 0;
}
