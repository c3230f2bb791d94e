// The first phase: the import profile and category, then the agents as inactive users.
#include "engine/vel_convertphase.h"
#include "engine/vel_convertphases.h"
#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_categorieslib_intf.h"
#include "rpc/api/rpc_profileslib_intf.h"
#include "rpc/api/rpc_userslib_intf.h"
#include "text/vel_format.h"
#include "text/vel_utils.h"

namespace {

constexpr TVelPhaseInfo kPhase{"user account", "TVelConverter.ConvertUserAccounts",
                               "Benutzer konvertieren..."};

class TVelUserPhase : public TVelConvertPhase {
 public:
  explicit TVelUserPhase(TVelConvertRun& run) : TVelConvertPhase(run, kPhase) {}

 private:
  // The profile and the category go through SharedObject under the keys "profile" and "category".
  // The category's ID is kept in run_.ImportCategoryID, and every user created below gets it.
  void Body(TVelAcquiredClient& acquired) override {
    TVelRpcClient& client = acquired.Client();
    const int32_t profileID = SharedObject("profile", "the import profile", [&] {
      rpc_profileslib::TRpcProfiles profiles(client);
      rpc_profileslib::TRpcProfile profile;
      profile.Name = VelLangText("TVelConverter.ImportProfileName", "ZRK Tickora");
      return profiles.New(profile);
    });
    run_.ImportCategoryID = SharedObject("category", "the import category", [&] {
      rpc_categorieslib::TRpcCategories categories(client);
      rpc_categorieslib::TRpcCategory category;
      category.Name = VelLangText("TVelConverter.ImportCategoryName", "ZRK Tickora");
      category.UserRefs->Add(run_.CurrentUser->ID);
      return categories.New(category);
    });
    // Without the users option, the profile and the category still exist and run_.ImportCategoryID
    // is still set; only the agents are left out.
    if (!run_.Settings.OptionUsers) return;

    TVelSourceQuery& query = run_.Query();
    // Only rows with nType 0 are read, in ascending kBenutzer order, so records come in a stable
    // key order.
    query.SetSQL(
        "SELECT * FROM \"dbo\".\"tBenutzer\" WHERE \"dbo\".\"tBenutzer\".\"nType\"=0 ORDER BY "
        "\"dbo\".\"tBenutzer\".\"kBenutzer\";");
    query.Open();
    rpc_userslib::TRpcUsers users(client);
    // The current row's kBenutzer is both the record's key and the key of run_.UserMap.
    const auto key = [&] { return query.FieldByName("kBenutzer").AsInteger(); };
    ForEachRecord(
        kPhase.Banner, query,
        [&] {
          const std::string name = query.FieldByName("cName").AsString();
          return TVelRecordText{
              VelFormat(VelLangText("TVelConverter.ConvertUserAccount",
                                    "Benutzer \"%s\" konvertieren..."),
                        {name}),
              VelFormat("Converting user account \"%s\".....", {name}), key()};
        },
        [&](TVelRecordSteps& steps) {
          // Made as step "new" of the record; the new user's ID returned here is the result the
          // journal keeps for that step.
          const int32_t id = steps.Create("new", "RpcUsers.New", [&] {
            rpc_userslib::TRpcUser user;
            // The login gets the "ZRK " prefix, the password is a fresh NewUniqueHash, and the
            // user is created inactive.
            user.Username = "ZRK " + query.FieldByName("cLogin").AsString();
            user.Password = NewUniqueHash();
            user.State = rpc_userslib::TRpcUserState::usInactive;
            user.FormattedName = query.FieldByName("cName").AsString();
            user.ProfileRef = profileID;
            user.CategoryRefs->Add(run_.ImportCategoryID);
            return users.New(user);
          });
          run_.UserMap.Add(key(), id);
        },
        [&](const TVelJournalRecord& done) {
          // For a record the journal already holds as done, no call is made: the map entry comes
          // from the result recorded for step "new", narrowed to 32 bits.
          run_.UserMap.Add(key(), static_cast<int32_t>(done.Step("new").Result));
        });
  }
};

}  // namespace

void ConvertUserAccounts(TVelConvertRun& run) {
  TVelUserPhase(run).Run();
}
