// The first phase: the import profile and category, then the agents as inactive users.
#include "engine/vel_convertthread.h"
#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_categorieslib_intf.h"
#include "rpc/api/rpc_profileslib_intf.h"
#include "rpc/api/rpc_userslib_intf.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"

void TVelConvertThread::ConvertUserAccounts() {
  static constexpr TPhase phase{"user account", "TVelConverter.ConvertUserAccounts",
                                "Benutzer konvertieren..."};
  RunPhase(phase, [this](TVelRpcClient& client) {
    int32_t profileID = 0;
    {
      rpc_profileslib::TRpcProfiles profiles(client);
      rpc_profileslib::TRpcProfile profile;
      profile.Name = VelLangText("TVelConverter.ImportProfileName", "ZRK Tickora");
      profileID = profiles.New(profile);
    }
    {
      rpc_categorieslib::TRpcCategories categories(client);
      rpc_categorieslib::TRpcCategory category;
      category.Name = VelLangText("TVelConverter.ImportCategoryName", "ZRK Tickora");
      category.UserRefs->Add(currentUser_->ID);
      importCategoryID_ = categories.New(category);
    }
    if (!OptionUsers) return;

    TVelSourceQuery& query = *query_;
    query.SetSQL(
        "SELECT * FROM \"dbo\".\"tBenutzer\" WHERE \"dbo\".\"tBenutzer\".\"nType\"=0 ORDER BY "
        "\"dbo\".\"tBenutzer\".\"kBenutzer\";");
    query.Open();
    rpc_userslib::TRpcUsers users(client);
    ForEachRecord(
        query,
        [&] {
          return VelFormat(
              VelLangText("TVelConverter.ConvertUserAccount", "Benutzer \"%s\" konvertieren..."),
              {query.FieldByName("cName").AsString()});
        },
        [&] {
          return VelFormat("Converting user account \"%s\".....",
                           {query.FieldByName("cName").AsString()});
        },
        [&] {
          rpc_userslib::TRpcUser user;
          user.Username = "ZRK " + query.FieldByName("cLogin").AsString();
          user.Password = NewUniqueHash();
          user.State = rpc_userslib::TRpcUserState::usInactive;
          user.FormattedName = query.FieldByName("cName").AsString();
          user.ProfileRef = profileID;
          user.CategoryRefs->Add(importCategoryID_);
          const int32_t id = users.New(user);
          userMap_.Add(query.FieldByName("kBenutzer").AsInteger(), id);
        });
  });
}
