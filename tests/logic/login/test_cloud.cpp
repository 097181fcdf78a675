// Cloud account operations against the simulated clouds through the real NorvSDK: Danale
// import in pages of 40, the maker's cloud in pages of 100 (40 inside groups) with nested
// groups, Ali Cloud, repeated imports, and the cloud state poll that stops at shutdown.

#include "LoginHarness.h"

#include "core/PasswordCipher.h"
#include "store/DeviceRecord.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstring>
#include <map>
#include <string>

using namespace logintest;

namespace {

// The counts are chosen around the page sizes: 45 needs a second page of 40, 40 fills one exactly,
// 250 takes three pages of 100, and the 45 in G1 two pages of 40. Entries of kind 0 are groups,
// entries of kind 1 devices, and group names the parent. In the account "loop" the group L
// contains L, so following it has no natural end.
const char* kCloudSet = R"(<?xml version="1.0"?>
<devsim speed="20">
  <device maker="norv" name="Cam" id="CLOUDCAM1" address="10.4.0.1" port="6036" password="pw" type="2">
    <channel index="0"/>
  </device>
  <cloud service="danale" account="dana" password="pw">
    <devices count="45" prefix="DA"/>
  </cloud>
  <cloud service="danale" account="forty" password="pw">
    <devices count="40" prefix="DF"/>
  </cloud>
  <cloud service="norv" account="acc" password="pw">
    <devices count="250" prefix="NC"/>
    <device group="0" kind="0" name="G1"/>
    <devices group="G1" count="45" prefix="GA"/>
    <device group="G1" kind="0" name="G2"/>
    <device group="G2" kind="1" id="" altId="10.4.0.9" name="ByAddress" text1="viewer" text2="secret"/>
    <device group="G2" kind="1" id="DEEP1" name="Deep"/>
  </cloud>
  <cloud service="norv" account="loop" password="pw">
    <device group="0" kind="0" name="L"/>
    <device group="L" kind="0" name="L"/>
    <device group="L" kind="1" id="LOOPCAM" name="In the loop"/>
  </cloud>
  <cloud service="ali" account="ali" password="pw">
    <devices count="3" prefix="AL"/>
  </cloud>
</devsim>)";

// Plain copies of a stored device's fields, with the password deciphered, which stay valid after
// the record has been released.
struct Imported {
    int id;
    int orgId;
    int bIp;
    int port;
    std::string name, user, password;
};

// Keyed by the address field, which holds the cloud id for devices listed by id, such as
// "DA00001". Records with equal addresses share one entry, the last one read winning, so the size
// counts distinct addresses.
std::map<std::string, Imported> StoredByAddress()
{
    std::map<std::string, Imported> out;
    CConfigStore* store = CConfigStore::GetInstance();
    for (CDeviceRecord* r = store->FirstDevice(); r; r = store->NextDevice()) {
        char pwd[128] = {};
        // The user name is part of the decipherment, as it is of EncryptPassword() in AddDevice(),
        // so both must come from the same record.
        DecryptPassword(r->PassWord, pwd, r->UserName);
        out[r->Adress] = Imported{r->ID, r->OrgID, r->bIp, r->Port, r->DevName, r->UserName, pwd};
        // Every record handed out by the walk is released once its fields are copied, and is not
        // touched afterwards.
        r->Release();
    }
    return out;
}

std::string OrgName(int id)
{
    OrgRecord org;
    if (CConfigStore::GetInstance()->FindOrg(id, org) != 0)
        return "";
    return org.OrgName;
}

// OrgID in an organization's record is the id of its parent; 0 is the root. The id passed in must
// exist, since the look-up's result is not checked.
int OrgParent(int id)
{
    OrgRecord org;
    CConfigStore::GetInstance()->FindOrg(id, org);
    return org.OrgID;
}

class CloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mailbox is the process's: what earlier tests left there is not this test's.
        Inner_Msg_t left;
        while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&left) == 0) {
        }
        // The harness is built first and started last, so the module starts with the settings
        // changed in between. Tests that need other settings reset the module, change them and
        // call Start() again.
        h = std::make_unique<LoginHarness>(kCloudSet);
        h->settings.idleSleepMs = 60000;  // imported devices stay queued, not logged in
        h->settings.cloudDeviceUser = "operator";
        h->settings.cloudDevicePassword = "cloudpw";
        h->Start();
    }
    std::unique_ptr<LoginHarness> h;
};

}  // namespace

TEST_F(CloudTest, DanaleImportReadsEveryPageAndUpdatesOnTheSecondRun)
{
    // PostText() only queues the command. The outcome arrives later as a notice to the UI, which
    // the tests wait for by its count since the harness was made.
    h->PostText(LogicCmd::CloudDanaLogin, "dana", "pw");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudDanaLogin) == 1; }));
    EXPECT_EQ(h->ui.With(LogicCmd::NtfCloudDanaLogin)[0].Word(MsgOff::DeviceId), 0);
    auto devs = StoredByAddress();
    ASSERT_EQ(devs.size(), 45u);
    const Imported& first = devs.at("DA00001");
    // The 45th device is the fifth on the second page, so its presence shows that paging went on
    // after the first 40.
    EXPECT_TRUE(devs.count("DA00045"));
    EXPECT_EQ(first.bIp, 9);
    EXPECT_EQ(first.port, 34567);
    // The default credentials are the settings', stored enciphered.
    EXPECT_EQ(first.user, "operator");
    EXPECT_EQ(first.password, "cloudpw");
    const int danaleOrg = h->store.Store()->GetDanaleOrgId();
    EXPECT_EQ(first.orgId, danaleOrg);
    // One operator-log entry per added device.
    int logs = 0;
    Inner_Msg_t m;
    // Taking the messages also empties the mailbox, so the count after the second import starts
    // from nothing.
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&m) == 0)
        logs += m.command == LogicCmd::NtfEventLog && m.Word(MsgOff::Value) == LogicCmd::EventLogOperator;
    EXPECT_EQ(logs, 45);
    // New devices are queued for login.
    EXPECT_EQ(h->module->QueueSnapshot().size(), 45u);

    h->PostText(LogicCmd::CloudDanaLogin, "dana", "pw");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudDanaLogin) == 2; }));
    EXPECT_EQ(StoredByAddress().size(), 45u);
    // The unchanged id shows that the stored record was updated and not replaced by a new one.
    EXPECT_EQ(StoredByAddress().at("DA00001").id, first.id);
    EXPECT_EQ(h->store.Store()->GetDanaleOrgId(), danaleOrg);
    logs = 0;
    // Counts event log entries of all kinds, so a repeated import must leave no trace in the log
    // at all.
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&m) == 0)
        logs += m.command == LogicCmd::NtfEventLog;
    EXPECT_EQ(logs, 0);
}

TEST_F(CloudTest, DanaleAccountOfExactlyOnePage)
{
    // A full last page does not show by its size that the list has ended, unlike the 5 entries
    // that end the 45 device account.
    h->PostText(LogicCmd::CloudDanaLogin, "forty", "pw");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudDanaLogin) == 1; }));
    EXPECT_EQ(StoredByAddress().size(), 40u);
}

TEST_F(CloudTest, NorvCloudImportBuildsTheGroupTree)
{
    h->PostText(LogicCmd::CloudImportOwn, "acc", "pw");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudImportResult) == 1; }, 15000));
    EXPECT_EQ(h->ui.With(LogicCmd::NtfCloudImportResult)[0].Word(MsgOff::DeviceId), 0);
    const auto devs = StoredByAddress();
    // 250 at the top, 45 in G1 and 2 in G2 make 297. The groups themselves become organizations
    // and are not counted.
    EXPECT_EQ(devs.size(), 250u + 45u + 2u);
    // The last device of the third page, 100 + 100 + 50. Its organization is the one made for the
    // account, directly under the root.
    const int account = devs.at("NC00250").orgId;
    EXPECT_EQ(OrgName(account), "acc");
    EXPECT_EQ(OrgParent(account), 0);
    EXPECT_EQ(devs.at("NC00001").bIp, 5);
    // Lies on the second page inside the group, so it also shows that paging works below the top
    // level.
    const int g1 = devs.at("GA00045").orgId;
    EXPECT_EQ(OrgName(g1), "G1");
    EXPECT_EQ(OrgParent(g1), account);
    const Imported& byAddress = devs.at("10.4.0.9");
    EXPECT_EQ(byAddress.bIp, 0);  // listed by address
    EXPECT_EQ(byAddress.user, "viewer");
    EXPECT_EQ(byAddress.password, "secret");
    // Together with the checks above, this proves the chain root, account, G1, G2, with each
    // organization stored under its parent's id.
    const int g2 = byAddress.orgId;
    EXPECT_EQ(OrgName(g2), "G2");
    EXPECT_EQ(OrgParent(g2), g1);
    EXPECT_EQ(devs.at("DEEP1").orgId, g2);

    // A second import finds the same organizations and devices.
    h->PostText(LogicCmd::CloudImportOwn, "acc", "pw");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudImportResult) == 2; }, 15000));
    const auto again = StoredByAddress();
    EXPECT_EQ(again.size(), devs.size());
    // The same organization id shows that the group tree was found again and not built a second
    // time.
    EXPECT_EQ(again.at("DEEP1").orgId, g2);

    h->PostText(LogicCmd::CloudImportOwn, "acc", "wrong");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudImportResult) == 3; }));
    // Index 2 is the third notice, as the earlier ones are kept. This import reports 0 for success
    // and -1 for a refused account.
    EXPECT_EQ(h->ui.With(LogicCmd::NtfCloudImportResult)[2].Word(MsgOff::DeviceId), -1);
}

TEST_F(CloudTest, GroupThatListsItselfEndsAtTheDepthBound)
{
    // The module is stopped before the depth is changed, and the new one starts with the bound of
    // 4.
    h->module.reset();
    h->settings.cloudGroupDepth = 4;
    h->Start();
    h->PostText(LogicCmd::CloudImportOwn, "loop", "pw");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudImportResult) == 1; }, 10000));
    const auto devs = StoredByAddress();
    // LOOPCAM is listed again at every level of the loop but must end up as a single address.
    ASSERT_EQ(devs.size(), 1u);
    // The loop is followed to the bound and no further: "L" nested four deep under the account.
    int nested = 0;
    OrgRecord org;
    // FirstOrg() and NextOrg() fill org and return 0 as long as there is one. The account's own
    // organization is named "loop", so it does not add to the count.
    for (int r = CConfigStore::GetInstance()->FirstOrg(org); r == 0; r = CConfigStore::GetInstance()->NextOrg(org))
        nested += std::string(org.OrgName) == "L";
    EXPECT_EQ(nested, 4);
}

TEST_F(CloudTest, AliCloudLoginImportsItsList)
{
    // Both logins are posted without waiting in between; the results must come back in the same
    // order, the refused one first.
    h->PostText(LogicCmd::CloudAliLogin, "ali", "bad");
    h->PostText(LogicCmd::CloudAliLogin, "ali", "pw");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfAliLoginResult) == 2; }));
    const auto r = h->ui.With(LogicCmd::NtfAliLoginResult);
    // Here 0 means refused and 1 means logged in, the reverse of the Danale and own cloud results,
    // where 0 is success.
    EXPECT_EQ(r[0].Word(MsgOff::DeviceId), 0);
    EXPECT_EQ(r[1].Word(MsgOff::DeviceId), 1);
    const auto devs = StoredByAddress();
    ASSERT_EQ(devs.size(), 3u);
    // Each service has its own bIp value: 16 here, 9 for Danale and 5 for the maker's cloud.
    EXPECT_EQ(devs.at("AL00002").bIp, 16);
    EXPECT_EQ(devs.at("AL00002").orgId, h->store.Store()->GetAliOrgId());
}

TEST_F(CloudTest, DanaleDeviceOperations)
{
    // The account is logged in first, and each later step waits for its notice, because the edit
    // and the deletion need the device that the step before left in the store.
    h->PostText(LogicCmd::CloudDanaLogin, "dana", "pw");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudDanaLogin) == 1; }));
    h->PostText(LogicCmd::CloudAddDevice, "NEWCAM", "Porch");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudAddDevice) == 1; }));
    EXPECT_EQ(h->ui.With(LogicCmd::NtfCloudAddDevice)[0].Word(MsgOff::DeviceId), 0);
    // The notice comes after the store has changed, so the device can be looked up at once.
    ASSERT_TRUE(StoredByAddress().count("NEWCAM"));
    h->PostText(LogicCmd::CloudEditDevice, "NEWCAM", "Back porch");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudEditDevice) == 1; }));
    EXPECT_EQ(StoredByAddress().at("NEWCAM").name, "Back porch");
    h->PostText(LogicCmd::CloudDeleteDevice, "NEWCAM");
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudDeleteDevice) == 1; }));
    EXPECT_FALSE(StoredByAddress().count("NEWCAM"));
}

TEST_F(CloudTest, StatePollRunsOnceAskedAndStopsAtShutdown)
{
    // Stored with bIp 5 and the id of a device in the simulated set, so the poll has a cloud
    // device to ask about.
    h->store.AddDevice("P2P", 5, "CLOUDCAM1", 34567, "admin", "pw");
    h->module.reset();
    h->settings.cloudPollMs = 20;
    h->Start();
    // The last argument chooses the mode: 0 asks for the states once and leaves no poll running, 1
    // starts the repeated poll.
    h->PostText(LogicCmd::CloudRefreshState, "", "", 0);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudDevState) == 1; }));
    EXPECT_FALSE(h->module->CloudPollRunning());

    h->PostText(LogicCmd::CloudRefreshState, "", "", 1);
    // One notice is left from the single request, so reaching six takes at least five more, which
    // a poll every 20 ms soon gives.
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfCloudDevState) >= 6; }));
    EXPECT_TRUE(h->module->CloudPollRunning());

    // A long period: shutdown must not wait for it.
    h->module.reset();
    h->settings.cloudPollMs = 600000;
    h->Start();
    h->PostText(LogicCmd::CloudRefreshState, "", "", 1);
    // Shutdown is timed only once the poll is running; otherwise the reset could come before there
    // was a wait to interrupt.
    ASSERT_TRUE(WaitFor([&] { return h->module->CloudPollRunning(); }));
    QElapsedTimer t;
    t.start();
    h->module.reset();
    // The period is ten minutes, so finishing within two seconds is possible only if the wait is
    // broken off.
    EXPECT_LT(t.elapsed(), 2000);
}

TEST_F(CloudTest, CloudImportsLeftByACrashAreDroppedAtTheNextLoad)
{
    // An operator's organization that happens to carry the Danale organization's name.
    OrgRecord own;
    // An ordinary organization under the root with type 1. Only its type and id set it apart from
    // the cloud one, as the name is the same.
    own.OrgID = 0;
    std::strcpy(own.OrgName, "danale");
    own.OrgType = 1;
    const int ownId = h->store.Store()->AddOrg(own);
    ASSERT_GT(ownId, 0);

    h->PostText(LogicCmd::CloudDanaLogin, "dana", "pw");
    h->PostText(LogicCmd::CloudAliLogin, "ali", "pw");
    // The two services answer with different notices, so both are awaited together, whichever
    // comes first.
    ASSERT_TRUE(WaitFor([&] {
        return h->ui.Count(LogicCmd::NtfCloudDanaLogin) == 1 && h->ui.Count(LogicCmd::NtfAliLoginResult) == 1;
    }));
    CConfigStore* store = h->store.Store();
    const int danaleOrg = store->GetDanaleOrgId();
    const int aliOrg = store->GetAliOrgId();
    ASSERT_GT(danaleOrg, 0);
    ASSERT_GT(aliOrg, 0);
    EXPECT_NE(danaleOrg, ownId);   // the operator's organization is not the cloud one
    OrgRecord org;
    ASSERT_EQ(0, store->FindOrg(danaleOrg, org));
    EXPECT_EQ(kOrgTypeDanaleCloud, org.OrgType);
    ASSERT_EQ(0, store->FindOrg(aliOrg, org));
    EXPECT_EQ(kOrgTypeAliCloud, org.OrgType);
    // 45 from Danale and 3 from Ali Cloud.
    ASSERT_EQ(StoredByAddress().size(), 48u);

    // The program ends without its exit save: data.xml holds the imports as they were.
    ASSERT_EQ(0, store->DeviceXml().Save());
    h->module.reset();

    // The next start loads none of them, so none is queued for login; the operator's
    // organization stays.
    ASSERT_EQ(0, store->LoadAll());
    // Both cloud organizations are gone with all their devices, while the one named "danale" with
    // type 1 is still there: the name alone does not get an organization dropped.
    EXPECT_TRUE(StoredByAddress().empty());
    EXPECT_NE(0, store->FindOrg(danaleOrg, org));
    EXPECT_NE(0, store->FindOrg(aliOrg, org));
    EXPECT_EQ(0, store->FindOrg(ownId, org));
}
