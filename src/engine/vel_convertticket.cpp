// The last phase: every message, note and call of a ticket becomes one item of the ticket's
// group (and topic), all items of a ticket share one new task number, and each item is created
// locked, gets its attachments and is unlocked.
#include <stdexcept>

#include "engine/vel_convertthread.h"
#include "engine/vel_sourcecontent.h"
#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_itemslib_intf.h"
#include "rpc/api/rpc_userslib_types.h"
#include "rpc/api/vel_integerlist.h"
#include "rpc/api/vel_tasknumber.h"
#include "text/vel_format.h"

using namespace rpc_itemslib;

enum class TVelTicketEntryKind : uint8_t { Message, Note, Call };

// Where the items of a ticket go, and the number they share.
struct TVelTicketPlace {
  int32_t Ticket = 0;
  std::string Number;
  int32_t Group = 0;
  int32_t Topic = 0;
};

namespace {

using TEntryKind = TVelTicketEntryKind;

// One kind of ticket entry: its rows, the column of its key and its attachment keys.
struct TEntrySource {
  TEntryKind Kind;
  const char* EntriesSQL;
  const char* KeyColumn;
  const char* AttachmentsSQL;
};

// In the order the entries are created.
constexpr TEntrySource kEntrySources[] = {
    {TEntryKind::Message,
     "SELECT * FROM \"Ticketsystem\".\"tNachricht\" WHERE \"Ticketsystem\".\"tNachricht\"."
     "\"kTicket\"=:id ORDER BY \"Ticketsystem\".\"tNachricht\".\"kNachricht\";",
     "kNachricht",
     "SELECT kAnhang FROM \"Ticketsystem\".\"tNachrichtenanhang\" WHERE "
     "\"Ticketsystem\".\"tNachrichtenanhang\".\"kNachricht\"=:id;"},
    {TEntryKind::Note,
     "SELECT * FROM \"Ticketsystem\".\"tNotiz\" WHERE \"Ticketsystem\".\"tNotiz\".\"kTicket\"=:id "
     "ORDER BY \"Ticketsystem\".\"tNotiz\".\"kNotiz\";",
     "kNotiz",
     "SELECT kAnhang FROM \"Ticketsystem\".\"tNotizAnhang\" WHERE "
     "\"Ticketsystem\".\"tNotizAnhang\".\"kNotiz\"=:id;"},
    {TEntryKind::Call,
     "SELECT * FROM \"Ticketsystem\".\"tTelefonat\" WHERE \"Ticketsystem\".\"tTelefonat\"."
     "\"kTicket\"=:id ORDER BY \"Ticketsystem\".\"tTelefonat\".\"kTelefonat\";",
     "kTelefonat",
     "SELECT kAnhang FROM \"Ticketsystem\".\"tTelefonatAnhang\" WHERE "
     "\"Ticketsystem\".\"tTelefonatAnhang\".\"kTelefonat\"=:id;"},
};

constexpr const char* kTicketListSQL =
    "SELECT kTicket FROM \"Ticketsystem\".\"tTicket\" ORDER BY "
    "\"Ticketsystem\".\"tTicket\".\"kTicket\";";
constexpr const char* kTicketLabelSQL =
    "SELECT \"Ticketsystem\".\"tTicketLabel\".\"kLabel\", \"kVater\" FROM "
    "\"Ticketsystem\".\"tTicketLabel\" LEFT JOIN \"Ticketsystem\".\"tVaterLabelLabel\" ON "
    "\"Ticketsystem\".\"tTicketLabel\".\"kLabel\" = "
    "\"Ticketsystem\".\"tVaterLabelLabel\".\"kLabel\" "
    "WHERE \"Ticketsystem\".\"tTicketLabel\".\"kTicket\"=:id ORDER BY \"kVater\" DESC;";
constexpr const char* kTicketRowSQL =
    "SELECT * FROM \"Ticketsystem\".\"tTicket\" WHERE "
    "\"Ticketsystem\".\"tTicket\".\"kTicket\"=:id;";
constexpr const char* kReadersSQL =
    "SELECT \"kBenutzer\" FROM \"Ticketsystem\".\"tAgentAngeseheneTickets\" WHERE "
    "\"Ticketsystem\".\"tAgentAngeseheneTickets\".\"kNachricht\"=:id;";
constexpr const char* kAddressesSQL =
    "SELECT * FROM \"Ticketsystem\".\"tAntwortkanal\" JOIN \"Ticketsystem\".\"tNachrichtTyp\" ON "
    "\"Ticketsystem\".\"tAntwortkanal\".\"kAntwortkanal\" = "
    "\"Ticketsystem\".\"tNachrichtTyp\".\"kAntwortKanal\" WHERE "
    "\"Ticketsystem\".\"tNachrichtTyp\".\"kNachricht\"=:id AND "
    "\"Ticketsystem\".\"tAntwortkanal\".\"nTyp\"=1;";

// The state of a message and whether it counts as read, from its direction and the ticket.
void SetMessageState(TRpcDetailedItem& item, int32_t direction, int32_t status,
                     bool createdByUser) {
  if (direction == 0 && status != 3) {
    item.State = TRpcItemState::isOpen;
    return;
  }
  if (direction == 0) {
    item.State = createdByUser ? TRpcItemState::isDone : TRpcItemState::isQuestion;
  } else {
    item.State = createdByUser ? TRpcItemState::isNew : TRpcItemState::isAnswer;
  }
  item.Flags.Include(TRpcItemFlag::ifRead);
}

TRpcItemPriority PriorityOf(int32_t priority) {
  switch (priority) {
    case 1:
      return TRpcItemPriority::ipLow;
    case 3:
      return TRpcItemPriority::ipHigh;
    default:
      return TRpcItemPriority::ipNormal;
  }
}

void AddAddress(TRpcAddressList& list, const std::string& text) {
  list.AddNew().Text = text;
}

}  // namespace

void TVelConvertThread::ConvertTickets() {
  static constexpr TPhase phase{"ticket", "TVelConverter.ConvertTickets",
                                "Tickets konvertieren..."};
  RunPhase(phase, [this](TVelRpcClient& client) {
    TVelSourceQuery& query = *query_;
    query.SetSQL(kTicketListSQL);
    query.Open();
    // The main query serves the ticket's detail statements, so the keys are taken first.
    TVelIntegerList tickets;
    const int count = query.RecordCount();
    query.First();
    for (int i = 0; i < count; ++i, query.Next())
      tickets.Add(query.FieldByName("kTicket").AsInteger());
    TRpcItems items(client);
    TVelSourceQuery entries(*connection_);
    int32_t ticket = 0;
    ForEachRecord(
        tickets.Count(), [&](int index) { ticket = tickets.Items(index); },
        [&] {
          return VelFormat(
              VelLangText("TVelConverter.ConvertTicket", "Ticket id \"%d\" konvertieren..."),
              {ticket});
        },
        [&] { return VelFormat("Converting ticket id \"%d\".....", {ticket}); },
        [&] { ConvertTicket(client, items, entries, ticket); });
  });
}

void TVelConvertThread::ConvertTicket(TVelRpcClient& client, TRpcItems& items,
                                      TVelSourceQuery& entries, int32_t ticket) {
  TVelSourceQuery& query = *query_;
  TVelTaskNumber number;
  number.Generate();
  TVelTicketPlace place{ticket, number.AsString(), importGroupID_, 0};

  // Labels with a parent come first, so a sub-label wins over its root.
  query.SetSQL(kTicketLabelSQL);
  query.SetParam("id", ticket);
  query.Open();
  if (query.RecordCount() > 0) {
    query.First();
    int index = 0;
    if (labelMap_.Find(query.FieldByName("kLabel").AsInteger(), index)) {
      if (OptionLabelsAsTopics) {
        place.Topic = labelMap_.Values(index);
      } else {
        place.Group = labelMap_.Values(index);
      }
    }
  }

  for (const TEntrySource& source : kEntrySources) {
    entries.SetSQL(source.EntriesSQL);
    entries.SetParam("id", ticket);
    entries.Open();
    const int count = entries.RecordCount();
    entries.First();
    for (int i = 0; i < count; ++i) {
      const auto item = BuildTicketItem(source.Kind, entries, place);
      const int32_t id =
          source.Kind == TEntryKind::Message ? items.Import(*item, true) : items.New(*item, true);
      try {
        query.SetSQL(source.AttachmentsSQL);
        query.SetParam("id", entries.FieldByName(source.KeyColumn).AsInteger());
        query.Open();
        if (query.RecordCount() > 0) UploadAttachments(client, query, id);
      } catch (...) {
        // The item must not stay locked; the upload's error is the one to report.
        try {
          items.Unlock(id);
        } catch (...) {
        }
        throw;
      }
      items.Unlock(id);
      entries.Next();
      if (Terminated()) break;
    }
  }
}

std::unique_ptr<TRpcDetailedItem> TVelConvertThread::BuildTicketItem(TVelTicketEntryKind kind,
                                                                     const TVelSourceQuery& entry,
                                                                     const TVelTicketPlace& place) {
  TVelSourceQuery& ticketRow = *query_;
  ticketRow.SetSQL(kTicketRowSQL);
  ticketRow.SetParam("id", place.Ticket);
  ticketRow.Open();
  if (ticketRow.RecordCount() != 1)
    throw std::runtime_error(
        VelFormat("Cannot read ticket id \"%d\" from database.", {place.Ticket}));
  ticketRow.First();

  auto item = std::make_unique<TRpcDetailedItem>();
  TRpcItemProperties& properties = *item->Properties;
  const auto setUser = [&](const TVelSourceField& key) {
    int index = 0;
    if (!key.IsNull() && userMap_.Find(key.AsInteger(), index))
      item->UserRef = userMap_.Values(index);
  };
  const auto setDates = [&](const TVelSourceField& date) {
    if (date.IsNull()) return;
    item->StartDate = date.AsDateTime();
    item->EndDate = item->StartDate;
  };
  // The body of the kind, which HTML content replaces.
  TVelRpcBinary* editorData = nullptr;
  TVelRpcBinary* viewData = nullptr;
  std::string remark;

  switch (kind) {
    case TEntryKind::Message: {
      item->Kind = TRpcItemKind::ikEmail;
      SetMessageState(*item, entry.FieldByName("nRichtung").AsInteger(),
                      ticketRow.FieldByName("kStatus").AsInteger(),
                      ticketRow.FieldByName("nBenutzererstellt").AsBoolean());
      item->Priority = PriorityOf(ticketRow.FieldByName("nPrioritaet").AsInteger());
      if (const TVelSourceField remind = ticketRow.FieldByName("dWiedervorlage"); !remind.IsNull())
        item->Remind = remind.AsDateTime();
      setUser(ticketRow.FieldByName("kBenutzer_Bearbeiter"));
      setDates(entry.FieldByName("dEmpfangen"));
      item->Subject = entry.FieldByName("cBeschreibung").AsString();
      editorData = &properties.Email->EditorData;
      viewData = &properties.Email->ViewData;
      *editorData = entry.FieldByName("cInhalt").AsString();
      *viewData = *editorData;
      remark = VelLangText("TVelConverter.MsgImportRemark",
                           "Diese Nachricht wurde aus dem ZRK Tickora importiert.");
      break;
    }
    case TEntryKind::Note: {
      item->Kind = TRpcItemKind::ikNote;
      item->State = TRpcItemState::isNew;
      item->Priority = TRpcItemPriority::ipNormal;
      setUser(entry.FieldByName("kBenutzer"));
      setDates(entry.FieldByName("dErstellung"));
      item->Subject = VelLangText("TVelConverter.NoteSubject", "ZRK Ticket Notiz");
      editorData = &properties.Note->EditorData;
      viewData = &properties.Note->ViewData;
      if (const TVelSourceField text = entry.FieldByName("cBeschreibung"); !text.IsNull()) {
        *editorData = text.AsString();
        *viewData = *editorData;
      }
      remark = VelLangText("TVelConverter.NoteImportRemark",
                           "Diese Notiz wurde aus dem ZRK Tickora importiert.");
      break;
    }
    case TEntryKind::Call: {
      const bool outgoing = entry.FieldByName("nRichtung").AsInteger() != 0;
      item->Kind = TRpcItemKind::ikCall;
      item->State = outgoing ? TRpcItemState::isNew : TRpcItemState::isOpen;
      item->Priority = TRpcItemPriority::ipNormal;
      setUser(entry.FieldByName("kBenutzer"));
      setDates(entry.FieldByName("dErstellung"));
      item->Subject = VelLangText("TVelConverter.PhoneSubject", "ZRK Ticket Telefonnotiz");
      editorData = &properties.Call->EditorData;
      viewData = &properties.Call->ViewData;
      const std::string phone = entry.FieldByName("cTelefonnummer").AsString();
      if (outgoing) {
        AddAddress(*item->Recipients, phone);
      } else {
        item->From->Text = phone;
      }
      remark = VelLangText("TVelConverter.PhoneImportRemark",
                           "Diese Telefonnotiz wurde aus dem ZRK Tickora importiert.");
      break;
    }
  }
  if (ticketRow.FieldByName("nIstInPapierkorb").AsBoolean())
    item->Flags.Include(TRpcItemFlag::ifDeleted);
  item->GroupRef = place.Group;
  item->TopicRef = place.Topic;
  item->Number = place.Number;

  TVelSourceQuery detail(*connection_);
  if (kind == TEntryKind::Message) {
    const int32_t message = entry.FieldByName("kNachricht").AsInteger();
    detail.SetSQL(kReadersSQL);
    detail.SetParam("id", message);
    detail.Open();
    const int readers = detail.RecordCount();
    detail.First();
    for (int i = 0; i < readers; ++i, detail.Next()) {
      int index = 0;
      if (userMap_.Find(detail.Fields(0).AsInteger(), index))
        item->ReadUsers->Add(userMap_.Values(index));
    }
    detail.SetSQL(kAddressesSQL);
    detail.SetParam("id", message);
    detail.Open();
    const int addresses = detail.RecordCount();
    detail.First();
    for (int i = 0; i < addresses; ++i, detail.Next()) {
      const std::string address = detail.FieldByName("cAdresse").AsString();
      switch (detail.FieldByName("nAntwortTyp").AsInteger()) {
        case 1:
          AddAddress(*item->Recipients, address);
          break;
        case 2:
          AddAddress(*properties.Email->CC, address);
          break;
        case 3:
          AddAddress(*properties.Email->BCC, address);
          break;
        case 4:
          item->From->Text = address;
          break;
        default:
          break;
      }
    }
  }

  if (auto html = LoadHtmlContent(entry, detail, *cipher_)) {
    *editorData = std::move(*html);
    *viewData = *editorData;
    item->Flags.Include(TRpcItemFlag::ifUseHtml);
  }

  TRpcProtocolItem& protocol = item->Protocol->AddNew();
  protocol.UserRef = currentUser_->ID;
  protocol.Text = std::move(remark);
  item->Flags.Include(TRpcItemFlag::ifProtocol);
  return item;
}
