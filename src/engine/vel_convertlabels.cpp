// The label phase: the import group (and in topics mode the import topic), every label created
// flat in a first pass, then hung under its parent label in a second.
#include "engine/vel_convertphase.h"
#include "engine/vel_convertphases.h"
#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_groupslib_intf.h"
#include "rpc/api/rpc_topicslib_intf.h"
#include "text/vel_format.h"

namespace {

using rpc_groupslib::TRpcGroup;
using rpc_topicslib::TRpcTopic;

// kPhase.Banner names the first pass, just as kParentPass names the second.
constexpr TVelPhaseInfo kPhase{"label", "TVelConverter.ConvertLabels", "Label konvertieren..."};
// The second pass, in the figures and the journal.
constexpr const char* kParentPass = "label parent";

class TVelLabelPhase : public TVelConvertPhase {
 public:
  explicit TVelLabelPhase(TVelConvertRun& run) : TVelConvertPhase(run, kPhase) {}

 private:
  void Body(TVelAcquiredClient& acquired) override {
    TVelRpcClient& client = acquired.Client();
    TVelSourceQuery& query = run_.Query();
    // Only labels with nTyp 5 are read, each joined to its parent rows; a label without a parent
    // gives one row with a null kVater. Both passes walk this one result in descending key order.
    query.SetSQL(
        "SELECT * FROM \"dbo\".\"tLabel\" LEFT JOIN \"Ticketsystem\".\"tVaterLabelLabel\" ON "
        "\"dbo\".\"tLabel\".\"kLabel\" = \"Ticketsystem\".\"tVaterLabelLabel\".\"kLabel\" WHERE "
        "\"dbo\".\"tLabel\".\"nTyp\"=5 ORDER BY \"dbo\".\"tLabel\".\"kLabel\" DESC;");
    query.Open();
    rpc_groupslib::TRpcGroups groups(client);
    rpc_topicslib::TRpcTopics topics(client);
    const bool asTopics = run_.Settings.OptionLabelsAsTopics;

    // SharedObject makes the import group, which is kept in run_.ImportGroupID; in groups mode the
    // first pass hangs every label under it.
    run_.ImportGroupID = SharedObject("group", "the import group", [&] {
      TRpcGroup group;
      group.Name = VelLangText("TVelConverter.ImportGroupName", "ZRK Tickora Import");
      group.CategoryRefs->Add(run_.ImportCategoryID);
      group.WorkSpace = rpc_groupslib::TRpcWorkSpace::wsSystem;
      return groups.New(group);
    });
    // Stays 0 when labels become groups; in that case it is never read.
    int32_t importTopicID = 0;
    if (asTopics) {
      importTopicID = SharedObject("topic", "the import topic", [&] {
        TRpcTopic topic;
        topic.Name = VelLangText("TVelConverter.ImportTopicName", "ZRK Tickora Import");
        topic.CategoryRefs->Add(run_.ImportCategoryID);
        topic.WorkSpace = rpc_topicslib::TRpcWorkSpace::wsSystem;
        return topics.New(topic);
      });
    }

    const auto name = [&] { return query.FieldByName("cName").AsString(); };
    const auto label = [&] { return query.FieldByName("kLabel").AsInteger(); };
    // A label with two parents is two rows; each row is a record of its own.
    const auto key = [&] {
      // The label goes in the high 32 bits and the parent (0 when null) in the low 32 bits. The
      // cast to uint32_t keeps a negative parent from filling the high bits. For example, label 7
      // with parent 3 gives 7 × 2^32 + 3 = 30064771075.
      const TVelSourceField parent = query.FieldByName("kVater");
      return (int64_t{label()} << 32) |
             (parent.IsNull() ? 0 : static_cast<uint32_t>(parent.AsInteger()));
    };
    ForEachRecord(
        kPhase.Banner, query,
        [&] {
          return TVelRecordText{
              VelFormat(VelLangText("TVelConverter.ConvertLabel", "Label \"%s\" konvertieren..."),
                        {name()}),
              VelFormat("Converting label \"%s\".....", {name()}), key()};
        },
        [&](TVelRecordSteps& steps) {
          // Creates the label flat: as a topic under the import topic, or as a group under the
          // import group, in both cases in the import category.
          const int32_t id = steps.Create("new", asTopics ? "RpcTopics.New" : "RpcGroups.New", [&] {
            if (asTopics) {
              TRpcTopic topic;
              topic.Name = name();
              topic.CategoryRefs->Add(run_.ImportCategoryID);
              topic.ParentRef = importTopicID;
              topic.WorkSpace = rpc_topicslib::TRpcWorkSpace::wsSystem;
              return topics.New(topic);
            }
            TRpcGroup group;
            group.Name = name();
            group.CategoryRefs->Add(run_.ImportCategoryID);
            group.ParentRef = run_.ImportGroupID;
            group.WorkSpace = rpc_groupslib::TRpcWorkSpace::wsSystem;
            return groups.New(group);
          });
          // Maps the source label key to the new ID so the second pass can find both ends.
          run_.LabelMap.Add(label(), id);
        },
        [&](const TVelJournalRecord& done) {
          // For a record the journal already holds, the ID is taken from its "new" step. This
          // keeps the map complete even when rows are not created again.
          run_.LabelMap.Add(label(), static_cast<int32_t>(done.Step("new").Result));
        });
    // A stopped run never reaches the hanging pass.
    if (run_.Terminated()) return;

    // Starts the second pass's row before the same query is walked again.
    NextRow(kParentPass);
    ForEachRecord(
        kParentPass, query,
        [&] {
          return TVelRecordText{
              VelFormat(VelLangText("TVelConverter.SortLabel", "Label \"%s\" einsortieren..."),
                        {name()}),
              VelFormat("Sorting label \"%s\".....", {name()}), key()};
        },
        [&](TVelRecordSteps& steps) {
          // A row without a parent stays where the first pass put it.
          if (query.FieldByName("kVater").IsNull()) return;
          int parentIndex = 0;
          int ownIndex = 0;
          // When either the parent or the label itself has no ID in the map, the row is left flat.
          if (!run_.LabelMap.Find(query.FieldByName("kVater").AsInteger(), parentIndex) ||
              !run_.LabelMap.Find(label(), ownIndex))
            return;
          const int32_t parentID = run_.LabelMap.Values(parentIndex);
          const int32_t ownID = run_.LabelMap.Values(ownIndex);
          // Lock, get, put, unlock: harmless to repeat, so never in doubt.
          steps.Write(
              "parent", asTopics ? "RpcTopics.Put" : "RpcGroups.Put",
              [&] {
                if (asTopics) {
                  topics.ChangeLocked(ownID, [&](TRpcTopic& topic) { topic.ParentRef = parentID; });
                } else {
                  groups.ChangeLocked(ownID, [&](TRpcGroup& group) { group.ParentRef = parentID; });
                }
                // The parent ID becomes the step's result.
                return int64_t{parentID};
              },
              true);
        });
  }
};

}  // namespace

void ConvertLabels(TVelConvertRun& run) {
  TVelLabelPhase(run).Run();
}
