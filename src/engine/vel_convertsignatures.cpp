// The reusable texts: text blocks under one import folder and signatures of the import group,
// each with its HTML from the file store and a plain-text form of it.
#include "engine/vel_convertphase.h"
#include "engine/vel_convertphases.h"
#include "engine/vel_sourcecontent.h"
#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_signatureslib_intf.h"
#include "rpc/api/rpc_textblockslib_intf.h"
#include "text/vel_format.h"
#include "text/vel_htmlparser.h"

namespace {

// Passed to TVelConvertPhase, and its Banner also labels the record loop below; VelLangText takes
// its key together with the German fallback text.
constexpr TVelPhaseInfo kTextBlocks{"textblock", "TVelConverter.ConvertTextblocks",
                                    "Textbausteine konvertieren..."};
constexpr TVelPhaseInfo kSignatures{"signature", "TVelConverter.ConvertSignatures",
                                    "Signaturen konvertieren..."};

class TVelTextBlockPhase : public TVelConvertPhase {
 public:
  explicit TVelTextBlockPhase(TVelConvertRun& run) : TVelConvertPhase(run, kTextBlocks) {}

 private:
  // The rows are read in key order, so the records are converted in a stable order, and each
  // record becomes one text block under the shared import folder.
  void Body(TVelAcquiredClient& acquired) override {
    using namespace rpc_textblockslib;
    TVelSourceQuery& query = run_.Query();
    query.SetSQL(
        "SELECT * FROM \"Ticketsystem\".\"tVordefinierteAntwort\" ORDER BY "
        "\"Ticketsystem\".\"tVordefinierteAntwort\".\"kVordefinierteAntwort\";");
    query.Open();
    TRpcTextBlocks textBlocks(acquired.Client());
    // SharedObject gets the folder under the step name "folder". The lambda creates it with
    // textBlocks.New and returns its ID, which every text block below takes as its ParentRef.
    const int32_t folderID = SharedObject("folder", "the import text block folder", [&] {
      TRpcTextBlock folder;
      folder.Name = VelLangText("TVelConverter.ImportTextblockName", "ZRK Tickora Import");
      folder.Synchronisation = TRpcSynchronisation::sHtml;
      folder.WorkSpace = TRpcWorkSpace::wsSystem;
      folder.CategoryRefs->Add(run_.ImportCategoryID);
      return textBlocks.New(folder);
    });
    // A second query on the run's connection, so LoadHtmlContent can run its own statement while
    // the main query stays on the current row.
    TVelSourceQuery detail(run_.Connection());
    // Reads the field each time it is called, so it always gives the name of the row ForEachRecord
    // is on.
    const auto name = [&] { return query.FieldByName("cName").AsString(); };
    ForEachRecord(
        kTextBlocks.Banner, query,
        [&] {
          // The localised status line, the English log line and the row's key, in that order.
          return TVelRecordText{
              VelFormat(VelLangText("TVelConverter.ConvertTextblock",
                                    "Textbaustein \"%s\" konvertieren..."),
                        {name()}),
              VelFormat("Converting textblock \"%s\".....", {name()}),
              query.FieldByName("kVordefinierteAntwort").AsInteger()};
        },
        [&](TVelRecordSteps& steps) {
          TRpcTextBlock textBlock;
          textBlock.Name = name();
          textBlock.CategoryRefs->Add(run_.ImportCategoryID);
          textBlock.ParentRef = folderID;
          textBlock.WorkSpace = TRpcWorkSpace::wsSystem;
          textBlock.Synchronisation = TRpcSynchronisation::sHtml;
          // Without HTML content, the block is created with its name and place only. The plain
          // text is taken before the move, which leaves html without its content.
          if (auto html = LoadHtmlContent(query, detail, run_.Cipher)) {
            textBlock.TextData = HtmlToText(*html);
            textBlock.HtmlData = std::move(*html);
          }
          // The lambda's return value is what steps.Create receives for the step "new".
          steps.Create("new", "RpcTextBlocks.New", [&] { return textBlocks.New(textBlock); });
        });
  }
};

class TVelSignaturePhase : public TVelConvertPhase {
 public:
  explicit TVelSignaturePhase(TVelConvertRun& run) : TVelConvertPhase(run, kSignatures) {}

 private:
  // Each signature row becomes one email signature, attached to the import group with email as its
  // default kind.
  void Body(TVelAcquiredClient& acquired) override {
    using namespace rpc_signatureslib;
    TVelSourceQuery& query = run_.Query();
    query.SetSQL(
        "SELECT * FROM \"Ticketsystem\".\"tAusgangskanalEmailBenutzerSignatur\" ORDER BY "
        "\"Ticketsystem\".\"tAusgangskanalEmailBenutzerSignatur\"."
        "\"kAusgangskanalEmailBenutzerSignatur\";");
    query.Open();
    TRpcSignatures signatures(acquired.Client());
    TVelSourceQuery detail(run_.Connection());
    // Reads the current row each time, so the status line, the log line and the name all use the
    // key of the record being converted.
    const auto key = [&] {
      return query.FieldByName("kAusgangskanalEmailBenutzerSignatur").AsInteger();
    };
    ForEachRecord(
        kSignatures.Banner, query,
        [&] {
          return TVelRecordText{
              VelFormat(VelLangText("TVelConverter.ConvertSignature",
                                    "Signatur id \"%d\" konvertieren..."),
                        {key()}),
              VelFormat("Converting signature id \"%d\".....", {key()}), key()};
        },
        [&](TVelRecordSteps& steps) {
          TRpcSignature signature;
          // For key 7, the %d in the looked-up or fallback pattern becomes 7.
          signature.Name =
              VelFormat(VelLangText("TVelConverter.SignatureName", "ZRK Signatur %d"), {key()});
          signature.Kinds = TRpcSignatureKinds{TRpcSignatureKind::skEmail};
          signature.WorkSpace = TRpcWorkSpace::wsSystem;
          signature.Synchronisation = TRpcSynchronisation::sHtml;
          // Without this group entry the signature would not be tied to run_.ImportGroupID.
          TRpcSignatureGroup& group = signature.Groups->AddNew();
          group.GroupRef = run_.ImportGroupID;
          group.DefaultKinds = TRpcSignatureKinds{TRpcSignatureKind::skEmail};
          if (auto html = LoadHtmlContent(query, detail, run_.Cipher)) {
            signature.TextData = HtmlToText(*html);
            signature.HtmlData = std::move(*html);
          }
          steps.Create("new", "RpcSignatures.New", [&] { return signatures.New(signature); });
        });
  }
};

}  // namespace

// A temporary phase object; Run drives Body through the base class.
void ConvertTextBlocks(TVelConvertRun& run) {
  TVelTextBlockPhase(run).Run();
}

void ConvertSignatures(TVelConvertRun& run) {
  TVelSignaturePhase(run).Run();
}
