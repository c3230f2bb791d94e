// A worker of the ticket phase: converts whole tickets over one source connection and one
// server client. The phase runs one worker on its own connection and client, or several on
// threads of their own, each with a connection and a client of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/vel_convertphase.h"
#include "engine/vel_sourcedb.h"

namespace rpc_itemslib {
class TRpcDetailedItem;
class TRpcItems;
}  // namespace rpc_itemslib

enum class TVelTicketEntryKind : uint8_t { Message, Note, Call };

// Where the items of a ticket go, and the number they share.
struct TVelTicketPlace {
  int32_t Ticket = 0;
  std::string Number;
  int32_t Group = 0;
  int32_t Topic = 0;
};

class TVelTicketWorker {
 public:
  // query: the connection's main query (the run's own for a single worker); workFolder: where
  // the attachments' work files go, ending with "/".
  TVelTicketWorker(TVelConvertRun& run, TVelSourceConnection& connection, TVelSourceQuery& query,
                   TVelAcquiredClient& client, int slot, std::string workFolder);

  // The body of a ticket's record: its task number, place and entries, each written once.
  void Convert(int32_t ticket, TVelRecordSteps& steps);

  TVelSourceConnection& Connection() const { return connection_; }
  TVelAcquiredClient& Client() const { return client_; }
  int Slot() const { return slot_; }

 private:
  std::unique_ptr<rpc_itemslib::TRpcDetailedItem> BuildItem(TVelTicketEntryKind kind,
                                                            const TVelSourceQuery& entry,
                                                            const TVelTicketPlace& place);
  // The files of the attachment-key query keys (first column: kFile) as new attachments of the
  // item, each a step of the entry's; raises the first error (vel_convertattachments.cpp).
  void UploadAttachments(TVelSourceQuery& keys, int32_t itemID, const std::string& entryStep,
                         const std::string& record, TVelRecordSteps& steps);

  TVelConvertRun& run_;
  TVelSourceConnection& connection_;
  TVelSourceQuery& query_;
  TVelSourceQuery entries_;
  // The ticket's own row, read once for all its entries.
  TVelSourceQuery ticketRow_;
  int32_t rowOf_ = 0;
  TVelAcquiredClient& client_;
  int slot_;
  std::string workFolder_;
};
