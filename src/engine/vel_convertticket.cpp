// The last phase: every message, note and call of a ticket becomes one item of the ticket's
// group (and topic), all items of a ticket share one new task number, and each item is created
// locked, gets its attachments and is unlocked. Several workers may convert tickets at once; the
// log still reads in ticket order.
#include "engine/vel_convertticket.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/vel_convertphases.h"
#include "engine/vel_sourcecontent.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_itemslib_intf.h"
#include "rpc/api/rpc_userslib_types.h"
#include "rpc/api/vel_integerlist.h"
#include "rpc/api/vel_tasknumber.h"
#include "rpc/client/vel_rpcclient.h"
#include "rpc/client/vel_rpcerror.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"

using namespace rpc_itemslib;

namespace {

using TEntryKind = TVelTicketEntryKind;

// One kind of ticket entry: its rows, the column of its key and its attachment keys.
struct TEntrySource {
  // Selects the branch of BuildItem that fills the item.
  TEntryKind Kind;
  // The entry's steps are named by this letter and its key.
  const char* Step;
  // Takes the ticket key as :id and orders by the entry key, so the items are created in source
  // order.
  const char* EntriesSQL;
  // Its value names the entry's steps and is the :id of AttachmentsSQL.
  const char* KeyColumn;
  // Only kAnhang is selected; :id is the entry's own key, not the ticket's.
  const char* AttachmentsSQL;
};

// In the order the entries are created.
constexpr TEntrySource kEntrySources[] = {
    {TEntryKind::Message, "m",
     "SELECT * FROM \"Ticketsystem\".\"tNachricht\" WHERE \"Ticketsystem\".\"tNachricht\"."
     "\"kTicket\"=:id ORDER BY \"Ticketsystem\".\"tNachricht\".\"kNachricht\";",
     "kNachricht",
     "SELECT kAnhang FROM \"Ticketsystem\".\"tNachrichtenanhang\" WHERE "
     "\"Ticketsystem\".\"tNachrichtenanhang\".\"kNachricht\"=:id;"},
    {TEntryKind::Note, "n",
     "SELECT * FROM \"Ticketsystem\".\"tNotiz\" WHERE \"Ticketsystem\".\"tNotiz\".\"kTicket\"=:id "
     "ORDER BY \"Ticketsystem\".\"tNotiz\".\"kNotiz\";",
     "kNotiz",
     "SELECT kAnhang FROM \"Ticketsystem\".\"tNotizAnhang\" WHERE "
     "\"Ticketsystem\".\"tNotizAnhang\".\"kNotiz\"=:id;"},
    {TEntryKind::Call, "c",
     "SELECT * FROM \"Ticketsystem\".\"tTelefonat\" WHERE \"Ticketsystem\".\"tTelefonat\"."
     "\"kTicket\"=:id ORDER BY \"Ticketsystem\".\"tTelefonat\".\"kTelefonat\";",
     "kTelefonat",
     "SELECT kAnhang FROM \"Ticketsystem\".\"tTelefonatAnhang\" WHERE "
     "\"Ticketsystem\".\"tTelefonatAnhang\".\"kTelefonat\"=:id;"},
};

// Ascending keys. This order fixes each ticket's index, and the log and the progress follow it.
constexpr const char* kTicketListSQL =
    "SELECT kTicket FROM \"Ticketsystem\".\"tTicket\" ORDER BY "
    "\"Ticketsystem\".\"tTicket\".\"kTicket\";";
// Convert uses only the first row, so this ordering decides which label places the ticket.
constexpr const char* kTicketLabelSQL =
    "SELECT \"Ticketsystem\".\"tTicketLabel\".\"kLabel\", \"kVater\" FROM "
    "\"Ticketsystem\".\"tTicketLabel\" LEFT JOIN \"Ticketsystem\".\"tVaterLabelLabel\" ON "
    "\"Ticketsystem\".\"tTicketLabel\".\"kLabel\" = "
    "\"Ticketsystem\".\"tVaterLabelLabel\".\"kLabel\" "
    "WHERE \"Ticketsystem\".\"tTicketLabel\".\"kTicket\"=:id ORDER BY \"kVater\" DESC;";
// BuildItem requires exactly one row for the ticket.
constexpr const char* kTicketRowSQL =
    "SELECT * FROM \"Ticketsystem\".\"tTicket\" WHERE "
    "\"Ticketsystem\".\"tTicket\".\"kTicket\"=:id;";
// The one column is read by position, as Fields(0), in BuildItem.
constexpr const char* kReadersSQL =
    "SELECT \"kBenutzer\" FROM \"Ticketsystem\".\"tAgentAngeseheneTickets\" WHERE "
    "\"Ticketsystem\".\"tAgentAngeseheneTickets\".\"kNachricht\"=:id;";
// Only rows with nTyp=1 are read; nAntwortTyp then picks the address field each row fills.
constexpr const char* kAddressesSQL =
    "SELECT * FROM \"Ticketsystem\".\"tAntwortkanal\" JOIN \"Ticketsystem\".\"tNachrichtTyp\" ON "
    "\"Ticketsystem\".\"tAntwortkanal\".\"kAntwortkanal\" = "
    "\"Ticketsystem\".\"tNachrichtTyp\".\"kAntwortKanal\" WHERE "
    "\"Ticketsystem\".\"tNachrichtTyp\".\"kNachricht\"=:id AND "
    "\"Ticketsystem\".\"tAntwortkanal\".\"nTyp\"=1;";

// The state of a message and whether it counts as read, from its direction and the ticket.
void SetMessageState(TRpcDetailedItem& item, int32_t direction, int32_t status,
                     bool createdByUser) {
  // Direction 0 with a status other than 3 gives an open item that is not marked read.
  if (direction == 0 && status != 3) {
    item.State = TRpcItemState::isOpen;
    return;
  }
  // For example, direction 0, status 3 and a ticket created by a user give isDone. Direction 1
  // gives isNew or isAnswer whatever the status, and all of these cases set ifRead.
  if (direction == 0) {
    item.State = createdByUser ? TRpcItemState::isDone : TRpcItemState::isQuestion;
  } else {
    item.State = createdByUser ? TRpcItemState::isNew : TRpcItemState::isAnswer;
  }
  item.Flags.Include(TRpcItemFlag::ifRead);
}

// 1 maps to low and 3 to high; every other value, 0 and 2 among them, maps to normal.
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

// Appends one entry whose only set field is its text.
void AddAddress(TRpcAddressList& list, const std::string& text) {
  list.AddNew().Text = text;
}

// The in-flight slot of a worker's locked item, apart from its write in flight.
constexpr int kLockedSlot = 1000;

}  // namespace


// entries_ and ticketRow_ are the worker's own queries on its connection. The passed query is
// shared: it is reused for the labels and the attachments. slot keeps this worker's in-flight
// lines apart from those of other workers.
TVelTicketWorker::TVelTicketWorker(TVelConvertRun& run, TVelSourceConnection& connection,
                                   TVelSourceQuery& query, TVelAcquiredClient& client, int slot,
                                   std::string workFolder)
    : run_(run),
      connection_(connection),
      query_(query),
      entries_(connection),
      ticketRow_(connection),
      client_(client),
      slot_(slot),
      workFolder_(std::move(workFolder)) {}

void TVelTicketWorker::Convert(int32_t ticket, TVelRecordSteps& steps) {
  TVelSourceQuery& query = query_;
  // Makes BuildItem read the ticket row afresh for this call, even when the previous call was for
  // the same ticket.
  rowOf_ = 0;
  TRpcItems items(client_.Client());
  // The lambda only supplies a freshly generated number when steps.Value needs one; every item of
  // the ticket gets the same number.
  const std::string number = steps.Value("number", [] {
    TVelTaskNumber fresh;
    fresh.Generate();
    return fresh.AsString();
  });
  // The import group with topic 0 until a label says otherwise.
  TVelTicketPlace place{ticket, number, run_.ImportGroupID, 0};
  const std::string record = VelFormat("ticket id \"%d\"", {ticket});

  // Labels with a parent come first, so a sub-label wins over its root.
  query.SetSQL(kTicketLabelSQL);
  query.SetParam("id", ticket);
  query.Open();
  // A ticket without labels keeps the import group and no topic.
  if (query.RecordCount() > 0) {
    query.First();
    int index = 0;
    // A label missing from LabelMap leaves the place unchanged. The option decides whether the
    // mapped value becomes the topic or replaces the group.
    if (run_.LabelMap.Find(query.FieldByName("kLabel").AsInteger(), index)) {
      if (run_.Settings.OptionLabelsAsTopics) {
        place.Topic = run_.LabelMap.Values(index);
      } else {
        place.Group = run_.LabelMap.Values(index);
      }
    }
  }

  // Messages first, then notes, then calls, in the order of kEntrySources.
  for (const TEntrySource& source : kEntrySources) {
    entries_.SetSQL(source.EntriesSQL);
    entries_.SetParam("id", ticket);
    entries_.Open();
    const int count = entries_.RecordCount();
    entries_.First();
    for (int i = 0; i < count; ++i) {
      // For example, message 42 gives the step "m42", and its unlock step is "m42/unlock".
      const std::string entry =
          source.Step + std::to_string(entries_.FieldByName(source.KeyColumn).AsInteger());
      const auto item = BuildItem(source.Kind, entries_, place);
      const bool isMessage = source.Kind == TEntryKind::Message;
      // Messages go through Import and the other kinds through New; the returned id is the
      // server's item, used for the in-flight line, the attachments and the unlock.
      const int32_t id = steps.Create(entry, isMessage ? "RpcItems.Import" : "RpcItems.New", [&] {
        return isMessage ? items.Import(*item, true) : items.New(*item, true);
      });
      // Until its unlock, the item is what a program ended at once would leave behind.
      run_.Monitor.SetInFlight(kLockedSlot + slot_,
                               VelFormat("item %d of %s, locked until its attachments are "
                                         "uploaded",
                                         {id, record}));
      // An EVelRpcError is rethrown as it is; any other failure gets one more Unlock call. The
      // in-flight line is cleared only after the write has returned.
      const auto unlock = [&] {
        steps.Write(
            entry + "/unlock", "RpcItems.Unlock",
            [&] {
              try {
                items.Unlock(id);
              } catch (const EVelRpcError&) {
                throw;
              } catch (...) {
                // Lost on the way: once more on a new connection, so that the item does not
                // stay locked; an unlock does no harm twice.
                items.Unlock(id);
              }
              return int64_t{0};
            },
            true);
        run_.Monitor.SetInFlight(kLockedSlot + slot_, {});
      };
      // The shared query now holds the attachment rows of this entry, keyed by the entry's key
      // column.
      try {
        query.SetSQL(source.AttachmentsSQL);
        query.SetParam("id", entries_.FieldByName(source.KeyColumn).AsInteger());
        query.Open();
        if (query.RecordCount() > 0) UploadAttachments(query, id, entry, record, steps);
      } catch (...) {
        // The item must not stay locked; the upload's error is the one to report.
        try {
          unlock();
        } catch (...) {
        }
        // Rethrows the upload's exception, not one from the unlock.
        throw;
      }
      unlock();
      // The cursor moves on only after the entry's attachments and unlock are done.
      entries_.Next();
      // After a stop request, the ticket is marked unfinished when entries of this kind remain.
      if (run_.Terminated()) {
        if (i + 1 < count) steps.SetUnfinished();
        break;
      }
    }
  }
}

std::unique_ptr<TRpcDetailedItem> TVelTicketWorker::BuildItem(TVelTicketEntryKind kind,
                                                              const TVelSourceQuery& entry,
                                                              const TVelTicketPlace& place) {
  // Read at the ticket's first entry, so that a ticket without entries never reads it.
  TVelSourceQuery& ticketRow = ticketRow_;
  // rowOf_ caches the ticket whose row ticketRow_ holds, so later entries of the same ticket reuse
  // it.
  if (rowOf_ != place.Ticket) {
    ticketRow.SetSQL(kTicketRowSQL);
    ticketRow.SetParam("id", place.Ticket);
    ticketRow.Open();
    // No row or several rows end the ticket with an error.
    if (ticketRow.RecordCount() != 1)
      throw std::runtime_error(
          VelFormat("Cannot read ticket id \"%d\" from database.", {place.Ticket}));
    rowOf_ = place.Ticket;
  }
  // Rewinds to the single row before any field is read.
  ticketRow.First();

  auto item = std::make_unique<TRpcDetailedItem>();
  TRpcItemProperties& properties = *item->Properties;
  // A null key or a user missing from UserMap leaves UserRef unset.
  const auto setUser = [&](const TVelSourceField& key) {
    int index = 0;
    if (!key.IsNull() && run_.UserMap.Find(key.AsInteger(), index))
      item->UserRef = run_.UserMap.Values(index);
  };
  // Start and end become the same instant; a null date leaves both unset.
  const auto setDates = [&](const TVelSourceField& date) {
    if (date.IsNull()) return;
    item->StartDate = date.AsDateTime();
    item->EndDate = item->StartDate;
  };
  // The body of the kind, which HTML content replaces.
  TVelRpcBinary* editorData = nullptr;
  // Both pointers point into the properties of the kind that was built, so the HTML step below can
  // overwrite whichever body was filled.
  TVelRpcBinary* viewData = nullptr;
  // Becomes the text of the protocol entry at the end.
  std::string remark;

  switch (kind) {
    case TEntryKind::Message: {
      item->Kind = TRpcItemKind::ikEmail;
      // The direction comes from the entry; the status and the creator flag come from the ticket
      // row.
      SetMessageState(*item, entry.FieldByName("nRichtung").AsInteger(),
                      ticketRow.FieldByName("kStatus").AsInteger(),
                      ticketRow.FieldByName("nBenutzererstellt").AsBoolean());
      item->Priority = PriorityOf(ticketRow.FieldByName("nPrioritaet").AsInteger());
      // Set only when the ticket has a reminder date.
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
      // A null text leaves both bodies empty.
      if (const TVelSourceField text = entry.FieldByName("cBeschreibung"); !text.IsNull()) {
        *editorData = text.AsString();
        *viewData = *editorData;
      }
      remark = VelLangText("TVelConverter.NoteImportRemark",
                           "Diese Notiz wurde aus dem ZRK Tickora importiert.");
      break;
    }
    case TEntryKind::Call: {
      // Any nonzero direction counts as outgoing: the number is then a recipient, otherwise the
      // sender, and the state is new rather than open.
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
  // The ticket's trash flag marks each of its items deleted.
  if (ticketRow.FieldByName("nIstInPapierkorb").AsBoolean())
    item->Flags.Include(TRpcItemFlag::ifDeleted);
  item->GroupRef = place.Group;
  item->TopicRef = place.Topic;
  item->Number = place.Number;

  // Serves the reader and address statements and then LoadHtmlContent, all on the worker's
  // connection.
  TVelSourceQuery detail(connection_);
  if (kind == TEntryKind::Message) {
    const int32_t message = entry.FieldByName("kNachricht").AsInteger();
    detail.SetSQL(kReadersSQL);
    detail.SetParam("id", message);
    detail.Open();
    const int readers = detail.RecordCount();
    detail.First();
    // Next is called in the loop's increment, after each row has been handled.
    for (int i = 0; i < readers; ++i, detail.Next()) {
      int index = 0;
      // Readers who are not in UserMap are skipped.
      if (run_.UserMap.Find(detail.Fields(0).AsInteger(), index))
        item->ReadUsers->Add(run_.UserMap.Values(index));
    }
    detail.SetSQL(kAddressesSQL);
    detail.SetParam("id", message);
    detail.Open();
    const int addresses = detail.RecordCount();
    detail.First();
    for (int i = 0; i < addresses; ++i, detail.Next()) {
      const std::string address = detail.FieldByName("cAdresse").AsString();
      // 1 adds a recipient, 2 a CC, 3 a BCC, and 4 sets the sender, where a later row overwrites
      // an earlier one; other values are ignored.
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

  // HTML content replaces the plain body of any kind and switches the item to HTML.
  if (auto html = LoadHtmlContent(entry, detail, run_.Cipher)) {
    *editorData = std::move(*html);
    *viewData = *editorData;
    item->Flags.Include(TRpcItemFlag::ifUseHtml);
  }

  // One protocol entry, written in the name of the run's current user.
  TRpcProtocolItem& protocol = item->Protocol->AddNew();
  protocol.UserRef = run_.CurrentUser->ID;
  protocol.Text = std::move(remark);
  item->Flags.Include(TRpcItemFlag::ifProtocol);
  return item;
}

namespace {

constexpr TVelPhaseInfo kPhase{"ticket", "TVelConverter.ConvertTickets", "Tickets konvertieren..."};

// The ticket key is the record key, which steps.Key() and the journal use.
TVelRecordText TicketText(int32_t ticket) {
  return TVelRecordText{
      VelFormat(VelLangText("TVelConverter.ConvertTicket", "Ticket id \"%d\" konvertieren..."),
                {ticket}),
      VelFormat("Converting ticket id \"%d\".....", {ticket}), ticket};
}

// Removes a worker's folder of work files, whatever happens.
class TVelFolderRemover {
 public:
  explicit TVelFolderRemover(std::string folder) : folder_(std::move(folder)) {}
  // Runs on every exit from the worker's scope, a thrown exception included.
  ~TVelFolderRemover() { DeleteFolder(folder_, true); }
  TVelFolderRemover(const TVelFolderRemover&) = delete;
  TVelFolderRemover& operator=(const TVelFolderRemover&) = delete;

 private:
  std::string folder_;
};

// Finished tickets of several workers, written to the log and the figures in ticket order.
class TVelTicketOrder {
 public:
  // Holds a reference to tickets, so the list must outlive this object.
  TVelTicketOrder(TVelConvertRun& run, const TVelIntegerList& tickets)
      : run_(run), tickets_(tickets) {}

  // The ticket at index is done; write logs and counts it, in ticket order.
  void Finish(int index, std::function<void()> write) {
    // done_ is keyed by ticket index; written_ is the index of the next ticket to write.
    std::lock_guard lock(lock_);
    done_[index] = std::move(write);
    const int count = tickets_.Count();
    // Writes every consecutive finished ticket. For example, if ticket 2 finishes before 0, ticket
    // 2 waits; 0 is written next, and 2 only after 1 arrives.
    while (!done_.empty() && done_.begin()->first == written_) {
      done_.begin()->second();
      done_.erase(done_.begin());
      ++written_;
      // The division is done in 64 bits; 3 of 8 tickets written gives 37.
      run_.Monitor.SetProgress(static_cast<int32_t>(int64_t{written_} * 100 / count));
      // The status shows the next ticket to be written, not one a worker is busy with.
      if (written_ < count) run_.Monitor.SetStatus(TicketText(tickets_.Items(written_)).Status);
    }
  }
  int Written() const {
    std::lock_guard lock(lock_);
    return written_;
  }

 private:
  TVelConvertRun& run_;
  const TVelIntegerList& tickets_;
  mutable std::mutex lock_;
  std::map<int, std::function<void()>> done_;
  int written_ = 0;
};

class TVelTicketPhase : public TVelConvertPhase {
 public:
  explicit TVelTicketPhase(TVelConvertRun& run) : TVelConvertPhase(run, kPhase) {}

 private:
  // The ticket keys are collected first, and the tickets are then converted by one worker or by
  // several.
  void Body(TVelAcquiredClient& client) override {
    TVelSourceQuery& query = run_.Query();
    query.SetSQL(kTicketListSQL);
    query.Open();
    // The main query serves the ticket's detail statements, so the keys are taken first.
    TVelIntegerList tickets;
    const int count = query.RecordCount();
    query.First();
    for (int i = 0; i < count; ++i, query.Next())
      tickets.Add(query.FieldByName("kTicket").AsInteger());
    // Never more workers than tickets. With no tickets, or one worker allowed, the single-worker
    // path runs.
    const int workers = std::min(run_.Settings.Parallel, tickets.Count());
    if (workers <= 1) {
      // Slot 0 uses the phase's own connection, query and client, and TempPath as its work folder.
      TVelTicketWorker worker(run_, run_.Connection(), query, client, 0, run_.Context.TempPath);
      ForEachRecord(
          kPhase.Banner, tickets.Count(),
          [&](int index) { return TicketText(tickets.Items(index)); },
          [&](TVelRecordSteps& steps) {
            // steps.Key() is the ticket key, because TicketText uses it as the record key.
            worker.Convert(static_cast<int32_t>(steps.Key()), steps);
          });
      return;
    }
    RunWorkers(tickets, workers, client);
  }

  // Each worker takes the next ticket until none is left, a stop is requested or the phase
  // failed; the first worker uses the phase's connection and client.
  void RunWorkers(const TVelIntegerList& tickets, int workers, TVelAcquiredClient& client) {
    // ForEachRecord is not used on this path, so the total is set on the monitor and in the
    // journal here.
    const int count = tickets.Count();
    run_.Monitor.SetTotal(count);
    if (run_.Journal) run_.Journal->SetPhaseTotal(kPhase.Banner, count);
    TVelTicketOrder order(run_, tickets);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::exception_ptr error;
    // Only the first error is kept; setting failed makes the other workers stop before their next
    // ticket.
    const auto fail = [&](std::exception_ptr e) {
      std::lock_guard lock(errorLock);
      if (!error) error = e;
      failed = true;
    };
    const auto work = [&](int slot, TVelSourceConnection& connection, TVelSourceQuery& main,
                          TVelAcquiredClient& acquired) {
      // Work files of different workers may share a name, so each has a folder of its own.
      const std::string folder = run_.Context.TempPath + "worker" + std::to_string(slot) + "/";
      // A worker whose folder cannot be made fails, and that failure ends the phase.
      if (!ForceFolder(folder)) throw std::runtime_error("Cannot create folder \"" + folder + "\"");
      const TVelFolderRemover remove(folder);
      TVelTicketWorker worker(run_, connection, main, acquired, slot, folder);
      for (;;) {
        // Checked before an index is taken, so no ticket is started after a stop or a failure.
        if (run_.Terminated() || failed) return;
        // The atomic increment hands each index to exactly one worker.
        const int index = next++;
        if (index >= count) return;
        const TVelRecordText text = TicketText(tickets.Items(index));
        TVelJournalRecord known;
        if (run_.Journal) known = run_.Journal->Record(kPhase.Banner, text.Key);
        // A ticket the journal has as done is skipped, but it still passes through order, so
        // written_ moves past it.
        if (known.State == TVelRecordState::Done) {
          order.Finish(index, [this, text, known] { Skip(text, known); });
          continue;
        }
        const TVelRecordOutcome outcome =
            HandleRecord(kPhase.Banner, text, std::move(known), connection, slot,
                         [&](TVelRecordSteps& steps) {
                           worker.Convert(static_cast<int32_t>(text.Key), steps);
                         });
        // The outcome is counted at once, but its log entry waits until order reaches its index.
        Count(outcome);
        order.Finish(index, [this, outcome] { Account(outcome); });
        // A lost record leaves this worker through its catch handler, which calls fail.
        if (outcome.Lost) std::rethrow_exception(outcome.Lost);
        // A connection the failure broke is not used again.
        if (!outcome.Error.empty() && !acquired.Client().IsConnected()) acquired.Renew();
      }
    };
    // Slots 1 to workers-1 each get their own connection, main query and client.
    std::vector<std::thread> threads;
    for (int slot = 1; slot < workers; ++slot) {
      // Captures by reference; the joins below keep the captured locals alive while the threads
      // run.
      threads.emplace_back([&, slot] {
        try {
          auto connection = run_.NewConnection();
          connection->Connect();
          TVelSourceQuery main(*connection);
          TVelAcquiredClient acquired(run_);
          work(slot, *connection, main, acquired);
        } catch (...) {
          fail(std::current_exception());
        }
      });
    }
    // This thread works as slot 0.
    try {
      work(0, run_.Connection(), run_.Query(), client);
    } catch (...) {
      fail(std::current_exception());
    }
    // Every thread is joined, even after a failure, before the error is rethrown.
    for (std::thread& t : threads)
      t.join();
    if (error) std::rethrow_exception(error);
    // With no error, fewer written tickets than the total means a stop cut the phase short.
    if (order.Written() < count) StoppedEarly();
    NoteEarlierFailures(kPhase.Banner);
  }
};

}  // namespace

// The entry point for the last phase; a temporary phase object runs it.
void ConvertTickets(TVelConvertRun& run) {
  TVelTicketPhase(run).Run();
}
