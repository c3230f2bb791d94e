// The reusable texts: text blocks under one import folder and signatures of the import group,
// each with its HTML from the file store and a plain-text form of it.
#include "engine/vel_convertthread.h"
#include "engine/vel_sourcecontent.h"
#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_signatureslib_intf.h"
#include "rpc/api/rpc_textblockslib_intf.h"
#include "text/vel_format.h"
#include "text/vel_htmlparser.h"

void TVelConvertThread::ConvertTextBlocks() {
  using namespace rpc_textblockslib;
  static constexpr TPhase phase{"textblock", "TVelConverter.ConvertTextblocks",
                                "Textbausteine konvertieren..."};
  RunPhase(phase, [this](TVelRpcClient& client) {
    TVelSourceQuery& query = *query_;
    query.SetSQL(
        "SELECT * FROM \"Ticketsystem\".\"tVordefinierteAntwort\" ORDER BY "
        "\"Ticketsystem\".\"tVordefinierteAntwort\".\"kVordefinierteAntwort\";");
    query.Open();
    TRpcTextBlocks textBlocks(client);
    int32_t folderID = 0;
    {
      TRpcTextBlock folder;
      folder.Name = VelLangText("TVelConverter.ImportTextblockName", "ZRK Tickora Import");
      folder.Synchronisation = TRpcSynchronisation::sHtml;
      folder.WorkSpace = TRpcWorkSpace::wsSystem;
      folder.CategoryRefs->Add(importCategoryID_);
      folderID = textBlocks.New(folder);
    }
    TVelSourceQuery detail(*connection_);
    const auto name = [&] { return query.FieldByName("cName").AsString(); };
    ForEachRecord(
        query,
        [&] {
          return VelFormat(
              VelLangText("TVelConverter.ConvertTextblock", "Textbaustein \"%s\" konvertieren..."),
              {name()});
        },
        [&] { return VelFormat("Converting textblock \"%s\".....", {name()}); },
        [&] {
          TRpcTextBlock textBlock;
          textBlock.Name = name();
          textBlock.CategoryRefs->Add(importCategoryID_);
          textBlock.ParentRef = folderID;
          textBlock.WorkSpace = TRpcWorkSpace::wsSystem;
          textBlock.Synchronisation = TRpcSynchronisation::sHtml;
          if (auto html = LoadHtmlContent(query, detail, *cipher_)) {
            textBlock.TextData = HtmlToText(*html);
            textBlock.HtmlData = std::move(*html);
          }
          textBlocks.New(textBlock);
        });
  });
}

void TVelConvertThread::ConvertSignatures() {
  using namespace rpc_signatureslib;
  static constexpr TPhase phase{"signature", "TVelConverter.ConvertSignatures",
                                "Signaturen konvertieren..."};
  RunPhase(phase, [this](TVelRpcClient& client) {
    TVelSourceQuery& query = *query_;
    query.SetSQL(
        "SELECT * FROM \"Ticketsystem\".\"tAusgangskanalEmailBenutzerSignatur\" ORDER BY "
        "\"Ticketsystem\".\"tAusgangskanalEmailBenutzerSignatur\"."
        "\"kAusgangskanalEmailBenutzerSignatur\";");
    query.Open();
    TRpcSignatures signatures(client);
    TVelSourceQuery detail(*connection_);
    const auto key = [&] {
      return query.FieldByName("kAusgangskanalEmailBenutzerSignatur").AsInteger();
    };
    ForEachRecord(
        query,
        [&] {
          return VelFormat(
              VelLangText("TVelConverter.ConvertSignature", "Signatur id \"%d\" konvertieren..."),
              {key()});
        },
        [&] { return VelFormat("Converting signature id \"%d\".....", {key()}); },
        [&] {
          TRpcSignature signature;
          signature.Name =
              VelFormat(VelLangText("TVelConverter.SignatureName", "ZRK Signatur %d"), {key()});
          signature.Kinds = TRpcSignatureKinds{TRpcSignatureKind::skEmail};
          signature.WorkSpace = TRpcWorkSpace::wsSystem;
          signature.Synchronisation = TRpcSynchronisation::sHtml;
          TRpcSignatureGroup& group = signature.Groups->AddNew();
          group.GroupRef = importGroupID_;
          group.DefaultKinds = TRpcSignatureKinds{TRpcSignatureKind::skEmail};
          if (auto html = LoadHtmlContent(query, detail, *cipher_)) {
            signature.TextData = HtmlToText(*html);
            signature.HtmlData = std::move(*html);
          }
          signatures.New(signature);
        });
  });
}
