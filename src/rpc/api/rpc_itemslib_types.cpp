#include "rpc/api/rpc_itemslib_types.h"

namespace rpc_itemslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcAddressItem,
  VEL_FIELD(Text),
  VEL_FIELD(ContactRef))

VEL_RPC_FIELDS(TRpcAttachmentItem,
  VEL_FIELD(ID),
  VEL_FIELD(Name),
  VEL_FIELD(Size),
  VEL_FIELD(Revision),
  VEL_FIELD(RevGroup),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName),
  VEL_FIELD(ContentID),
  VEL_FIELD(ContentType),
  VEL_FIELD(Created))

VEL_RPC_FIELDS(TRpcComLinkItem,
  VEL_FIELD(ItemRef),
  VEL_FIELD(Kind),
  VEL_FIELD(Category),
  VEL_FIELD(Preferred),
  VEL_FIELD(Text),
  VEL_FIELD(Relevance),
  VEL_FIELD(Mru))

VEL_RPC_FIELDS(TRpcRecurrenceItem,
  VEL_FIELD(ID),
  VEL_FIELD(Count),
  VEL_FIELD(DayNumber),
  VEL_FIELD(DayType),
  VEL_FIELD(OccurDays),
  VEL_FIELD(Recurrence),
  VEL_FIELD(Periodicity))

VEL_RPC_FIELDS(TRpcProtocolItem,
  VEL_FIELD(Date),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName),
  VEL_FIELD(RuleName),
  VEL_FIELD(Text))

VEL_RPC_FIELDS(TRpcVariableItem,
  VEL_FIELD(Name),
  VEL_FIELD(Data))

VEL_RPC_FIELDS(TRpcReadingUser,
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcUserFieldItem,
  VEL_FIELD(FieldRef),
  VEL_FIELD(Name),
  VEL_FIELD(Description),
  VEL_FIELD(Visible),
  VEL_FIELD(Condition),
  VEL_FIELD(Highlight),
  VEL_FIELD(ReadOnly),
  VEL_FIELD(DataType),
  VEL_FIELD(Validation),
  VEL_FIELD(Values),
  VEL_FIELD(Regex),
  VEL_FIELD(DisplayFormat),
  VEL_FIELD(Value))

VEL_RPC_FIELDS(TRpcAppointmentProperties,
  VEL_FIELD(Location),
  VEL_FIELD(ShowAs),
  VEL_FIELD(EditorData),
  VEL_FIELD(ViewData))

VEL_RPC_FIELDS(TRpcContactProperties,
  VEL_FIELD(Salutation),
  VEL_FIELD(Title),
  VEL_FIELD(Firstname),
  VEL_FIELD(Secondname),
  VEL_FIELD(Lastname),
  VEL_FIELD(Callname),
  VEL_FIELD(Company),
  VEL_FIELD(Birthday),
  VEL_FIELD(Url),
  VEL_FIELD(Sex),
  VEL_FIELD(Picture),
  VEL_FIELD(EditorData),
  VEL_FIELD(ViewData),
  VEL_FIELD(ComLinks))

VEL_RPC_FIELDS(TRpcEmailProperties,
  VEL_FIELD(Header),
  VEL_FIELD(MessageID),
  VEL_FIELD(EditorData),
  VEL_FIELD(ViewData),
  VEL_FIELD(EnvelopeTo),
  VEL_FIELD(CC),
  VEL_FIELD(BCC),
  VEL_FIELD(ReplyTo))

VEL_RPC_FIELDS(TRpcFaxProperties,
  VEL_FIELD(Header),
  VEL_FIELD(EditorData),
  VEL_FIELD(ViewData))

VEL_RPC_FIELDS(TRpcLetterProperties,
  VEL_FIELD(Header),
  VEL_FIELD(EditorData),
  VEL_FIELD(ViewData))

VEL_RPC_FIELDS(TRpcNoteProperties,
  VEL_FIELD(EditorData),
  VEL_FIELD(ViewData))

VEL_RPC_FIELDS(TRpcMessageProperties,
  VEL_FIELD(MessageID),
  VEL_FIELD(EditorData),
  VEL_FIELD(ViewData),
  VEL_FIELD(State))

VEL_RPC_FIELDS(TRpcTaskProperties,
  VEL_FIELD(Progress),
  VEL_FIELD(Percent),
  VEL_FIELD(Done),
  VEL_FIELD(EditorData),
  VEL_FIELD(ViewData))

VEL_RPC_FIELDS(TRpcCallProperties,
  VEL_FIELD(State),
  VEL_FIELD(EditorData),
  VEL_FIELD(ViewData))

VEL_RPC_FIELDS(TRpcFileProperties,
  VEL_FIELD(ViewData))

VEL_RPC_FIELDS(TRpcItemProperties,
  VEL_FIELD(Appointment),
  VEL_FIELD(Contact),
  VEL_FIELD(Email),
  VEL_FIELD(Fax),
  VEL_FIELD(Letter),
  VEL_FIELD(Note),
  VEL_FIELD(Message),
  VEL_FIELD(Task),
  VEL_FIELD(Call),
  VEL_FIELD(Files))

VEL_RPC_FIELDS(TRpcDetailedItem,
  VEL_FIELD(ID),
  VEL_FIELD(RefID),
  VEL_FIELD(GroupRef),
  VEL_FIELD(GroupName),
  VEL_FIELD(GroupPath),
  VEL_FIELD(GroupForceTopic),
  VEL_FIELD(GroupPrevRef),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName),
  VEL_FIELD(UserPrevRef),
  VEL_FIELD(TopicRef),
  VEL_FIELD(TopicName),
  VEL_FIELD(TopicPath),
  VEL_FIELD(TopicPrevRef),
  VEL_FIELD(ColorRef),
  VEL_FIELD(ColorCode),
  VEL_FIELD(ColorName),
  VEL_FIELD(ColorPrevRef),
  VEL_FIELD(TemplateRef),
  VEL_FIELD(TemplateName),
  VEL_FIELD(TextBlockRef),
  VEL_FIELD(TextBlockName),
  VEL_FIELD(TextBlockPath),
  VEL_FIELD(State),
  VEL_FIELD(Kind),
  VEL_FIELD(PreviousKind),
  VEL_FIELD(Priority),
  VEL_FIELD(Flags),
  VEL_FIELD(Classified),
  VEL_FIELD(From),
  VEL_FIELD(Recipients),
  VEL_FIELD(Subject),
  VEL_FIELD(Number),
  VEL_FIELD(Size),
  VEL_FIELD(StartDate),
  VEL_FIELD(EndDate),
  VEL_FIELD(Remind),
  VEL_FIELD(NextWorkflow),
  VEL_FIELD(ReadingUsers),
  VEL_FIELD(LockData),
  VEL_FIELD(Created),
  VEL_FIELD(Modified),
  VEL_FIELD(Protocol),
  VEL_FIELD(Remarks),
  VEL_FIELD(Attachments),
  VEL_FIELD(Recurrence),
  VEL_FIELD(Properties),
  VEL_FIELD(UserFields),
  VEL_FIELD(RemindUsers),
  VEL_FIELD(ReadUsers),
  VEL_FIELD(Rules),
  VEL_FIELD(Variables),
  VEL_FIELD(Pop3Ref),
  VEL_FIELD(ExcludesAi))

VEL_RPC_FIELDS(TRpcItemsNew,
  VEL_FIELD(Item),
  VEL_FIELD(CreateLocked),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcItemsImport,
  VEL_FIELD(Item),
  VEL_FIELD(CreateLocked),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcItemsUnlock,
  VEL_FIELD(ID))

VEL_RPC_FIELDS(TRpcItemsLockStateChanged,
  VEL_FIELD(IDs),
  VEL_FIELD(LockData))

VEL_RPC_FIELDS(TRpcItemsReadingStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(ReadingUsers))

VEL_RPC_FIELDS(TRpcItemsViewOptionLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))
// clang-format on

}  // namespace rpc_itemslib
