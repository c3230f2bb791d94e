// The label phase: the import group (and in topics mode the import topic), every label created
// flat in a first pass, then hung under its parent label in a second.
#include "engine/vel_convertthread.h"
#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_groupslib_intf.h"
#include "rpc/api/rpc_topicslib_intf.h"
#include "text/vel_format.h"

void TVelConvertThread::ConvertLabels() {
  using rpc_groupslib::TRpcGroup;
  using rpc_topicslib::TRpcTopic;
  static constexpr TPhase phase{"label", "TVelConverter.ConvertLabels", "Label konvertieren..."};
  RunPhase(phase, [this](TVelRpcClient& client) {
    TVelSourceQuery& query = *query_;
    query.SetSQL(
        "SELECT * FROM \"dbo\".\"tLabel\" LEFT JOIN \"Ticketsystem\".\"tVaterLabelLabel\" ON "
        "\"dbo\".\"tLabel\".\"kLabel\" = \"Ticketsystem\".\"tVaterLabelLabel\".\"kLabel\" WHERE "
        "\"dbo\".\"tLabel\".\"nTyp\"=5 ORDER BY \"dbo\".\"tLabel\".\"kLabel\" DESC;");
    query.Open();
    rpc_groupslib::TRpcGroups groups(client);
    rpc_topicslib::TRpcTopics topics(client);

    {
      TRpcGroup group;
      group.Name = VelLangText("TVelConverter.ImportGroupName", "ZRK Tickora Import");
      group.CategoryRefs->Add(importCategoryID_);
      group.WorkSpace = rpc_groupslib::TRpcWorkSpace::wsSystem;
      importGroupID_ = groups.New(group);
    }
    int32_t importTopicID = 0;
    if (OptionLabelsAsTopics) {
      TRpcTopic topic;
      topic.Name = VelLangText("TVelConverter.ImportTopicName", "ZRK Tickora Import");
      topic.CategoryRefs->Add(importCategoryID_);
      topic.WorkSpace = rpc_topicslib::TRpcWorkSpace::wsSystem;
      importTopicID = topics.New(topic);
    }

    const auto name = [&] { return query.FieldByName("cName").AsString(); };
    ForEachRecord(
        query,
        [&] {
          return VelFormat(
              VelLangText("TVelConverter.ConvertLabel", "Label \"%s\" konvertieren..."), {name()});
        },
        [&] { return VelFormat("Converting label \"%s\".....", {name()}); },
        [&] {
          int32_t id = 0;
          if (OptionLabelsAsTopics) {
            TRpcTopic topic;
            topic.Name = name();
            topic.CategoryRefs->Add(importCategoryID_);
            topic.ParentRef = importTopicID;
            topic.WorkSpace = rpc_topicslib::TRpcWorkSpace::wsSystem;
            id = topics.New(topic);
          } else {
            TRpcGroup group;
            group.Name = name();
            group.CategoryRefs->Add(importCategoryID_);
            group.ParentRef = importGroupID_;
            group.WorkSpace = rpc_groupslib::TRpcWorkSpace::wsSystem;
            id = groups.New(group);
          }
          labelMap_.Add(query.FieldByName("kLabel").AsInteger(), id);
        });
    if (Terminated()) return;

    ForEachRecord(
        query,
        [&] {
          return VelFormat(VelLangText("TVelConverter.SortLabel", "Label \"%s\" einsortieren..."),
                           {name()});
        },
        [&] { return VelFormat("Sorting label \"%s\".....", {name()}); },
        [&] {
          if (query.FieldByName("kVater").IsNull()) return;
          int parentIndex = 0;
          int ownIndex = 0;
          if (!labelMap_.Find(query.FieldByName("kVater").AsInteger(), parentIndex) ||
              !labelMap_.Find(query.FieldByName("kLabel").AsInteger(), ownIndex))
            return;
          const int32_t parentID = labelMap_.Values(parentIndex);
          const int32_t ownID = labelMap_.Values(ownIndex);
          if (OptionLabelsAsTopics) {
            topics.ChangeLocked(ownID, [&](TRpcTopic& topic) { topic.ParentRef = parentID; });
          } else {
            groups.ChangeLocked(ownID, [&](TRpcGroup& group) { group.ParentRef = parentID; });
          }
        });
  });
}
