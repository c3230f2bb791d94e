/*
 * Turns stored file content into 8-bit text. WideToCodePage composes UTF-16 to NFC with ICU, drops
 * any combining mark still standing alone, and converts through an ICU converter with fallbacks
 * off and '?' as the substitute. LoadHtmlContent reads the file id from the row and loads that
 * single tFile record with the detail query. Only for an html or htm type does it decrypt the
 * bytes and convert them to code page 1252.
 */
#include "engine/vel_sourcecontent.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

#include "engine/vel_sourcedb.h"
#include "rpc/client/vel_aes256.h"
#include "text/vel_utils.h"

namespace {

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

std::string ConverterName(int codePage) {
  // 65001 maps to UTF-8; any other number is opened as "windows-N", e.g. 1252 gives windows-1252.
  if (codePage == 65001) return "UTF-8";
  return "windows-" + std::to_string(codePage);
}

bool IsCombiningMark(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

}  // namespace

std::string WideToCodePage(std::u16string_view text, int codePage) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation is not available");
  // Aliases the caller's buffer read-only, without copying; normalize then builds the separate
  // composed string.
  const icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
  icu::UnicodeString composed = nfc->normalize(source, status);
  if (U_FAILURE(status)) throw std::runtime_error("Cannot normalise the text");

  icu::UnicodeString kept;
  for (int32_t i = 0; i < composed.length();) {
    const UChar32 c = composed.char32At(i);
    // After NFC, a mark that could merge with its base is already gone (e + U+0301 became é). One
    // still standing has no precomposed form and is dropped.
    if (!IsCombiningMark(c)) kept.append(c);
    i += U16_LENGTH(c);
  }

  std::unique_ptr<UConverter, ConverterClose> converter(
      ucnv_open(ConverterName(codePage).c_str(), &status));
  if (U_FAILURE(status))
    throw std::runtime_error("Code page " + std::to_string(codePage) + " is not available");
  // With fallbacks off, a character without an exact mapping becomes the '?' substitute rather
  // than a look-alike.
  ucnv_setFallback(converter.get(), false);
  ucnv_setSubstChars(converter.get(), "?", 1, &status);
  // Reset before converting, because an ICU call does nothing when handed a status that already
  // holds an error.
  status = U_ZERO_ERROR;
  // Sized for the worst case of 4 bytes per UTF-16 unit, so the output cannot overflow; it is cut
  // to the real length below.
  std::string out(static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(kept.length(), 4)), '\0');
  const int32_t length =
      ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                      kept.getBuffer(), kept.length(), &status);
  if (U_FAILURE(status)) throw std::runtime_error("Cannot convert the text to the code page");
  out.resize(static_cast<size_t>(length));
  return out;
}

std::optional<std::string> LoadHtmlContent(const TVelSourceQuery& row, TVelSourceQuery& detail,
                                           const TVelAes256& cipher) {
  const int32_t file = row.FieldByName("kFile_HtmlInhalt").AsInteger();
  // An id of 0 or below means the row has no HTML file.
  if (file <= 0) return std::nullopt;
  detail.SetSQL("SELECT * FROM \"dbo\".\"tFile\" WHERE \"dbo\".\"tFile\".\"kFile\"=:id");
  detail.SetParam("id", file);
  detail.Open();
  // No record, or more than one, yields nothing rather than an error.
  if (detail.RecordCount() != 1) return std::nullopt;
  const std::string type = detail.FieldByName("cFileType").AsString();
  if (!SameTextAnsi(type, "html") && !SameTextAnsi(type, "htm")) return std::nullopt;
  return WideToCodePage(cipher.DecryptToText(detail.FieldByName("bFile").BytesView()), 1252);
}
