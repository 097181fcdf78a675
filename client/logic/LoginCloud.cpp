// Cloud account commands of the login module (207 to 218) and the cloud device-state poll.
// Every cloud call goes through the maker's own adapter (factory number 0).

#include "logic/LoginDeviceMdl.h"
#include "logic/LoginText.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/MyThread.h"
#include "core/PasswordCipher.h"
#include "logic/DeviceSdkLib.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Carries out cloud account commands and keeps cloud device states fresh. HandleCloud dispatches a
// message either straight to an adapter call or to an import handler, and the outcome goes back
// through SendUi as a notification. The imports walk a device list fetched from the adapter, find
// or create the organization that holds it, start from CloudRecordFor, fill in the entry's data
// and end in StoreCloudDevice, which adds or updates through m_hooks. State refresh runs once on
// command and then on a worker thread, which sleeps on m_sleepCond and leaves when
// m_cloudPollStopped or m_stopWorkers is set.
constexpr int kDanaleEntry = 196;
constexpr int kDanalePage = 40;
constexpr int kNorvTopPage = 100;
constexpr int kNorvGroupPage = 40;
constexpr int kAliEntry = 132;
constexpr int kAliMax = 1000;   // entries the Ali list buffer holds
constexpr int kStateBatch = 1000;
constexpr int kCloudPort = 34567;

using logintext::Wipe;

// Copies the bytes because an integer inside a raw list entry need not be aligned for a direct
// read; the value is taken in host byte order.
int32_t IntAt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

void CLoginDeviceMdl::HandleCloud(const Mdl_Msg_t& mdl)
{
    const Inner_Msg_t& msg = mdl.msg;
    const int cmd = msg.command;
    // Handled ahead of the adapter check, so a refresh still sends its closing notification when
    // there is no adapter. The other commands return without a reply in that case.
    if (cmd == LogicCmd::CloudRefreshState) {
        HandleCloudStates(mdl);
        return;
    }
    CDeviceSdkLib* sdk = Adapter(0);
    if (!sdk)
        return;
    // The adapter call is an argument of reply, so it has finished before the notification is
    // built. Its result travels in the DeviceId word, which holds no device id here.
    auto reply = [this](int command, int result) {
        Inner_Msg_t n = Inner_Msg_t::Make(command, MSG_NOTIFY);
        n.SetWord(MsgOff::DeviceId, result);
        SendUi(n);
    };
    switch (cmd) {
    case LogicCmd::CloudDanaLogin:
        HandleDanaleLogin(msg);
        break;
    case LogicCmd::CloudRegisterCode:
        reply(LogicCmd::NtfCloudRegisterCode, sdk->ZELK_Registered(msg.Text(MsgOff::Text1)));
        break;
    case LogicCmd::CloudRegisterCheck:
        reply(LogicCmd::NtfCloudRegisterCheck,
              sdk->ZELK_UserRegCheck(msg.Text(MsgOff::Text1), msg.Text(MsgOff::Text2), msg.Text(MsgOff::Text3)));
        break;
    case LogicCmd::CloudResetCode:
        reply(LogicCmd::NtfCloudResetCode, sdk->ZELK_ForgetPwd(msg.Text(MsgOff::Text1)));
        break;
    case LogicCmd::CloudResetCheck:
        reply(LogicCmd::NtfCloudResetCheck,
              sdk->ZELK_ForgetPwdCheck(msg.Text(MsgOff::Text1), msg.Text(MsgOff::Text2), msg.Text(MsgOff::Text3)));
        break;
    case LogicCmd::CloudAddDevice:
    case LogicCmd::CloudEditDevice:
        HandleDanaleDevice(msg, cmd);
        break;
    case LogicCmd::CloudDeleteDevice: {
        const int r = sdk->ZELK_DecDevice(msg.Text(MsgOff::Text1));
        // The local record goes only after the cloud has confirmed the removal with 0. A device
        // without a local record is no error: the reply carries the cloud's result either way.
        if (r == 0) {
            const int id = CConfigStore::GetInstance()->GetDeviceIdByAddress(QString::fromUtf8(msg.Text(MsgOff::Text1)));
            if (id > 0)
                m_hooks.delDevice(id);
        }
        reply(LogicCmd::NtfCloudDeleteDevice, r);
        break;
    }
    case LogicCmd::CloudShareDevice:
        reply(LogicCmd::NtfCloudShareDevice,
              sdk->ZELK_DeviceShare(msg.Text(MsgOff::Text1), msg.Text(MsgOff::Text2), msg.Text(MsgOff::Text3),
                                    msg.Word(MsgOff::Channel)));
        break;
    case LogicCmd::CloudImportOwn:
        HandleNorvCloudImport(msg);
        break;
    case LogicCmd::CloudAliLogin:
        HandleAliLogin(msg);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- organizations and records

int CLoginDeviceMdl::EnsureOrg(const QString& name, int parentId, int orgType)
{
    CConfigStore* store = CConfigStore::GetInstance();
    const QByteArray utf8 = name.toUtf8();
    // Matched under its parent by id: an organization of the same name elsewhere is another one.
    // A cloud organization is also matched by its type, so an operator's organization of that
    // name never receives (and at exit loses) a cloud import.
    OrgRecord org;
    for (int r = store->FirstOrg(org); r == 0; r = store->NextOrg(org)) {
        // Only cloud against non-cloud is compared, not the exact type, so two cloud types with
        // the same name and parent count as the same organization.
        if (org.ID != parentId && org.OrgID == parentId && strncmp(org.OrgName, utf8.constData(), sizeof org.OrgName) == 0
            && IsCloudOrgType(org.OrgType) == IsCloudOrgType(orgType))
            return org.ID;
    }
    OrgRecord fresh;
    fresh.OrgID = parentId;
    fresh.ID = 0;
    fresh.OrgType = orgType;
    logintext::CopyText(fresh.OrgName, sizeof fresh.OrgName, utf8.constData(), static_cast<size_t>(utf8.size()));
    const int id = store->AddOrg(fresh);
    // Folds a failed add into -1, so callers need only test for a positive id.
    return id > 0 ? id : -1;
}

int CLoginDeviceMdl::DanaleOrg()
{
    CConfigStore* store = CConfigStore::GetInstance();
    OrgRecord org;
    // The remembered id is tried first and used if FindOrg confirms it with 0; otherwise the
    // organization is found or created by its translated name at the top level.
    int id = store->GetDanaleOrgId();
    if (id <= 0 || store->FindOrg(id, org) != 0)
        id = EnsureOrg(TranslateText(QStringLiteral("danale")), 0, kOrgTypeDanaleCloud);
    // SetCloudOrgIds takes both cloud ids at once, so the Ali id is read back and handed over
    // unchanged. Passing anything else here would lose it.
    if (id > 0)
        store->SetCloudOrgIds(id, store->GetAliOrgId());
    return id;
}

void CLoginDeviceMdl::FillCloudCredentials(CDeviceRecord& rec, const char* user, const char* password)
{
    const QByteArray defUser = m_settings.cloudDeviceUser.toUtf8();
    const QByteArray defPwd = m_settings.cloudDevicePassword.toUtf8();
    // Null selects the configured default, while an empty string is kept as given. The two byte
    // arrays above must stay alive as long as u and p point into them.
    const char* u = user ? user : defUser.constData();
    const char* p = password ? password : defPwd.constData();
    // The user name has to be in the record before the password is handled, because
    // EncryptPassword is given rec.UserName.
    logintext::CopyText(rec.UserName, sizeof rec.UserName, u, 64);
    // Clears the whole field, so nothing of an earlier password is left behind a shorter one. If
    // enciphering fails the record ends up with an empty password, not a readable one.
    std::memset(rec.PassWord, 0, sizeof rec.PassWord);
    // Stored enciphered like every device password; deciphered only at login.
    if (!EncryptPassword(p, rec.PassWord, rec.UserName))
        rec.PassWord[0] = 0;
}

void CLoginDeviceMdl::PostNewDeviceLog(const char* idText)
{
    Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfEventLog, MSG_NOTIFY);
    n.SetWord(MsgOff::Value, LogicCmd::EventLogOperator);
    n.SetUWord(MsgOff::W44, Now());
    const QByteArray text = (TranslateText(QStringLiteral("Device.Add device,CloudID:")) + QString::fromUtf8(idText)).toUtf8();
    n.SetText(MsgOff::Text1, text.constData());
    CAppContext::GetInstance()->PostMailboxMsg(n);
}

// Starts from the stored record of the same address when there is one; the texts are refilled.
static CDeviceRecord CloudRecordFor(const char* address)
{
    CDeviceRecord rec;
    rec.Clear();
    CConfigStore* store = CConfigStore::GetInstance();
    const int id = store->GetDeviceIdByAddress(QString::fromUtf8(address));
    // The lookup yields a record that must be released, so its content is copied into rec first.
    if (id > 0) {
        if (CDeviceRecord* stored = store->FindDeviceById(id)) {
            rec.Assign(*stored);
            stored->Release();
        }
    }
    // Only the four texts are reset. The ID and the remaining settings of a stored record survive,
    // which lets StoreCloudDevice recognise an update and lets an edit keep the device type.
    std::memset(rec.DevName, 0, sizeof rec.DevName);
    std::memset(rec.Adress, 0, sizeof rec.Adress);
    std::memset(rec.UserName, 0, sizeof rec.UserName);
    std::memset(rec.PassWord, 0, sizeof rec.PassWord);
    return rec;
}

void CLoginDeviceMdl::StoreCloudDevice(CDeviceRecord& rec, const char* idText)
{
    // A nonzero ID means the record came from the store, so importing the same account again
    // updates its devices instead of duplicating them. Only a successful add is logged.
    if (rec.ID != 0) {
        m_hooks.updateDevice(rec);
        return;
    }
    if (m_hooks.addDevice(rec) > 0)
        PostNewDeviceLog(idText);
}

// An entry is a 64-byte id, a name of nameLen bytes and a 4-byte device type. With nameLen 128 the
// type sits at offset 192 and the entry takes 196 bytes (kDanaleEntry); with 64 it sits at 128 and
// the entry takes 132 (kAliEntry). A wrong nameLen would read the type from the wrong place.
void CLoginDeviceMdl::StoreCloudListEntry(const uint8_t* e, size_t nameLen, int bIp, int orgId)
{
    char cloudId[64];
    logintext::CopyText(cloudId, sizeof cloudId, reinterpret_cast<const char*>(e), 64);
    CDeviceRecord rec = CloudRecordFor(cloudId);
    logintext::CopyText(rec.DevName, sizeof rec.DevName, reinterpret_cast<const char*>(e + 64), nameLen);
    logintext::CopyText(rec.Adress, sizeof rec.Adress, cloudId, sizeof cloudId);
    // These entries have no room for a login, so both arguments are null and the configured
    // defaults apply.
    FillCloudCredentials(rec, nullptr, nullptr);
    rec.DevType = IntAt(e + 64 + nameLen);
    rec.Port = kCloudPort;
    rec.bIp = bIp;
    rec.OrgID = orgId;
    StoreCloudDevice(rec, cloudId);
}

// ---------------------------------------------------------------- Danale

void CLoginDeviceMdl::HandleDanaleLogin(const Inner_Msg_t& msg)
{
    CDeviceSdkLib* sdk = Adapter(0);
    if (!sdk)
        return;
    int32_t error = 0;
    sdk->ZELK_LoginUser(msg.Text(MsgOff::Text1), msg.Text(MsgOff::Text2), &error);
    std::vector<uint8_t> page(static_cast<size_t>(kDanaleEntry) * kDanalePage);
    // Counts entries, not bytes, and is passed by value in a pointer-typed parameter; nothing is
    // ever read through it.
    intptr_t offset = 0;
    std::fill(page.begin(), page.end(), 0);
    int n = sdk->ZELK_GetDeviceList(page.data(), reinterpret_cast<void*>(offset), kDanalePage);
    // Called before the count is looked at, so the Danale organization is set up even for an empty
    // list. The Ali and maker's imports create theirs only when there are entries.
    const int orgId = DanaleOrg();
    for (;;) {
        // Keeps the loop inside the page buffer. A clamped count equals a full page, so paging
        // goes on.
        if (n > kDanalePage)
            n = kDanalePage;
        for (int i = 0; i < n && orgId > 0; ++i)
            StoreCloudListEntry(page.data() + static_cast<size_t>(i) * kDanaleEntry, 128, 9, orgId);
        // A short, empty or negative count ends the list. With 95 devices the offsets are 0, 40
        // and 80 and the counts 40, 40 and 15; with 80 devices a third call returning 0 is needed
        // to see the end.
        if (n != kDanalePage)
            break;
        offset += kDanalePage;
        std::fill(page.begin(), page.end(), 0);
        n = sdk->ZELK_GetDeviceList(page.data(), reinterpret_cast<void*>(offset), kDanalePage);
    }
    Inner_Msg_t r = Inner_Msg_t::Make(LogicCmd::NtfCloudDanaLogin, MSG_NOTIFY);
    r.SetWord(MsgOff::DeviceId, error);
    SendUi(r);
}

void CLoginDeviceMdl::HandleDanaleDevice(const Inner_Msg_t& msg, int command)
{
    CDeviceSdkLib* sdk = Adapter(0);
    if (!sdk)
        return;
    const char* cloudId = msg.Text(MsgOff::Text1);
    const char* name = msg.Text(MsgOff::Text2);
    const int r = command == LogicCmd::CloudAddDevice ? sdk->ZELK_AddDevice(cloudId, name)
                                                       : sdk->ZELK_DeviceEdit(cloudId, name);
    // The local store follows the cloud: nothing is changed here unless the adapter returned 0.
    // The reply reports the cloud's result alone, even if no organization could be obtained.
    if (r == 0) {
        const int orgId = DanaleOrg();
        if (orgId > 0) {
            CDeviceRecord rec = CloudRecordFor(cloudId);
            logintext::CopyText(rec.DevName, sizeof rec.DevName, name, 256);
            logintext::CopyText(rec.Adress, sizeof rec.Adress, cloudId, 256);
            FillCloudCredentials(rec, nullptr, nullptr);
            // An edit keeps the type that CloudRecordFor copied from the stored record; only a
            // newly added device gets type 1.
            if (command == LogicCmd::CloudAddDevice)
                rec.DevType = 1;
            rec.Port = kCloudPort;
            rec.bIp = 9;
            rec.OrgID = orgId;
            StoreCloudDevice(rec, cloudId);
        }
    }
    Inner_Msg_t n = Inner_Msg_t::Make(command == LogicCmd::CloudAddDevice ? LogicCmd::NtfCloudAddDevice
                                                                           : LogicCmd::NtfCloudEditDevice,
                                      MSG_NOTIFY);
    n.SetWord(MsgOff::DeviceId, r);
    SendUi(n);
}

// ---------------------------------------------------------------- the maker's own cloud

void CLoginDeviceMdl::ImportNorvEntry(const void* p, int orgId)
{
    const auto* e = static_cast<const KX_CLOUD_DEVICE_INFO*>(p);
    char address[40];
    logintext::CopyText(address, sizeof address, e->DeviceId, sizeof e->DeviceId);
    CDeviceRecord rec = CloudRecordFor(address);
    logintext::CopyText(rec.DevName, sizeof rec.DevName, e->Name, sizeof e->Name);
    logintext::CopyText(rec.Adress, sizeof rec.Adress, address, sizeof address);
    char user[64], password[64];
    logintext::CopyText(user, sizeof user, e->Text196, sizeof e->Text196);
    logintext::CopyText(password, sizeof password, e->Text260, sizeof e->Text260);
    // The entry brings its own login, and since neither pointer is null the configured defaults
    // are not used, even for empty texts.
    FillCloudCredentials(rec, user, password);
    // The readable password is needed only until it has been enciphered into the record, so the
    // wipe must follow the call above.
    Wipe(password, sizeof password);
    rec.Port = kCloudPort;
    // Kind 1 becomes 5, the value QueryCloudStates selects by. Kind 100 becomes 0 and so takes no
    // part in state queries.
    rec.bIp = e->Kind == 1 ? 5 : 0;
    rec.OrgID = orgId;
    StoreCloudDevice(rec, address);
}

// Imports one group into orgId and calls itself for nested groups. When EnsureOrg fails, its -1
// arrives here as orgId and that whole branch is skipped.
void CLoginDeviceMdl::ImportNorvGroup(int orgId, const char* groupId, int depth)
{
    CDeviceSdkLib* sdk = Adapter(0);
    if (!sdk || orgId <= 0)
        return;
    if (depth > m_settings.cloudGroupDepth) {
        qWarning("cloud group nesting deeper than %d is not followed", m_settings.cloudGroupDepth);
        return;
    }
    // Each recursion level owns its page, so a nested call cannot overwrite the entries this level
    // is still walking through.
    std::vector<KX_CLOUD_DEVICE_INFO> page(kNorvGroupPage);
    int count = kNorvGroupPage;
    // Here the adapter takes a page number, not an entry offset. Count starts as a full page to
    // let the first round in; 85 entries then come as pages 0, 1 and 2 with 40, 40 and 5.
    for (int pageNo = 0; count == kNorvGroupPage; ++pageNo) {
        std::memset(page.data(), 0, page.size() * sizeof page[0]);
        // Reset before the call, so a call that leaves count untouched ends the loop instead of
        // looking like another full page.
        count = 0;
        if (!sdk->ZELK_GetNorvDevList(groupId, pageNo, kNorvGroupPage, page.data(), &count))
            break;
        if (count > kNorvGroupPage)
            count = kNorvGroupPage;
        for (int i = 0; i < count; ++i) {
            const KX_CLOUD_DEVICE_INFO& e = page[static_cast<size_t>(i)];
            if (e.Kind == 0) {
                // Tested before EnsureOrg, so no empty organization is created for a group that
                // will not be followed. With a limit of 3, a group at depth 3 still imports its
                // devices, and only its subgroups are skipped.
                if (depth + 1 > m_settings.cloudGroupDepth) {
                    qWarning("cloud group nesting deeper than %d is not followed", m_settings.cloudGroupDepth);
                    continue;
                }
                char name[129];
                logintext::CopyText(name, sizeof name, e.Name, sizeof e.Name);
                const int sub = EnsureOrg(QString::fromUtf8(name), orgId);
                // The group's name serves twice: as the organization's name and as the group id
                // for the nested listing.
                ImportNorvGroup(sub, name, depth + 1);
            } else if (e.Kind == 1 || e.Kind == 100) {
                ImportNorvEntry(&e, orgId);
            }
        }
    }
}

void CLoginDeviceMdl::HandleNorvCloudImport(const Inner_Msg_t& msg)
{
    CDeviceSdkLib* sdk = Adapter(0);
    if (!sdk)
        return;
    int result = 0;
    if (!sdk->ZELK_LoginNorvUser(msg.Text(MsgOff::Text1), msg.Text(MsgOff::Text2))) {
        // Only a failed login gives -1. A page that cannot be fetched later just ends the listing,
        // and the result stays 0.
        result = -1;
    } else {
        std::vector<KX_CLOUD_DEVICE_INFO> page(kNorvTopPage);
        int count = kNorvTopPage;
        int accountOrg = -1;
        for (int pageNo = 0; count == kNorvTopPage; ++pageNo) {
            std::memset(page.data(), 0, page.size() * sizeof page[0]);
            count = 0;
            if (!sdk->ZELK_GetNorvDevList("0", pageNo, kNorvTopPage, page.data(), &count))
                break;
            if (count > kNorvTopPage)
                count = kNorvTopPage;
            // The account's organization is created with the first page that holds entries, so an
            // empty account leaves none behind.
            if (count > 0 && accountOrg <= 0)
                accountOrg = EnsureOrg(QString::fromUtf8(msg.Text(MsgOff::Text1)), 0);
            // The loop condition is still evaluated after this, so a short page ends the listing;
            // after a full one, EnsureOrg is tried again.
            if (accountOrg <= 0)
                continue;
            for (int i = 0; i < count; ++i) {
                const KX_CLOUD_DEVICE_INFO& e = page[static_cast<size_t>(i)];
                if (e.Kind == 0) {
                    char name[129];
                    logintext::CopyText(name, sizeof name, e.Name, sizeof e.Name);
                    const int sub = EnsureOrg(QString::fromUtf8(name), accountOrg);
                    // Groups listed under "0" are depth 1, the value the nesting limit is counted
                    // from.
                    ImportNorvGroup(sub, name, 1);
                } else if (e.Kind == 1 || e.Kind == 100) {
                    ImportNorvEntry(&e, accountOrg);
                }
            }
        }
    }
    // Reached after a failed login as well as after an import, and before the UI hears the result.
    sdk->ZELK_Importend();
    Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfCloudImportResult, MSG_NOTIFY);
    n.SetWord(MsgOff::DeviceId, result);
    SendUi(n);
}

// ---------------------------------------------------------------- Ali Cloud

void CLoginDeviceMdl::HandleAliLogin(const Inner_Msg_t& msg)
{
    CDeviceSdkLib* sdk = Adapter(0);
    if (!sdk)
        return;
    int32_t error = 0;
    const bool ok = sdk->ZELK_LoginAliUser(msg.Text(MsgOff::Text1), msg.Text(MsgOff::Text2), &error);
    if (ok) {
        std::vector<uint8_t> list(static_cast<size_t>(kAliEntry) * kAliMax, 0);
        int n = sdk->ZELK_GetAliDeviceList(list.data());
        // The whole list arrives in one call, so this clamp alone bounds the loop below to the
        // buffer.
        if (n > kAliMax)
            n = kAliMax;
        if (n > 0) {
            CConfigStore* store = CConfigStore::GetInstance();
            // The organization remembered by id first, so a renamed one is still found.
            OrgRecord org;
            int orgId = store->GetAliOrgId();
            if (orgId <= 0 || store->FindOrg(orgId, org) != 0)
                orgId = EnsureOrg(TranslateText(QStringLiteral("AliCloud")), 0, kOrgTypeAliCloud);
            if (orgId > 0) {
                // The setter replaces both ids, so the Danale one is passed back as it was.
                store->SetCloudOrgIds(store->GetDanaleOrgId(), orgId);
                for (int i = 0; i < n; ++i)
                    StoreCloudListEntry(list.data() + static_cast<size_t>(i) * kAliEntry, 64, 16, orgId);
            }
        }
    }
    Inner_Msg_t r = Inner_Msg_t::Make(LogicCmd::NtfAliLoginResult, MSG_NOTIFY);
    // Unlike the Danale reply, the DeviceId word is a success flag here and the error code goes
    // into W44.
    r.SetWord(MsgOff::DeviceId, ok ? 1 : 0);
    r.SetWord(MsgOff::W44, error);
    SendUi(r);
}

// ---------------------------------------------------------------- cloud device states

void CLoginDeviceMdl::QueryCloudStates(bool pollForm)
{
    CConfigStore* store = CConfigStore::GetInstance();
    CDeviceSdkLib* sdk = Adapter(0);
    std::vector<KX_DEVICE_STATE> batch;
    batch.reserve(kStateBatch);
    auto flush = [&] {
        if (batch.empty())
            return;
        if (sdk) {
            // Both the command handler and the poll thread come through here, so the mutex keeps
            // their state calls from overlapping.
            std::lock_guard<std::mutex> lock(m_cloudMutex);
            sdk->ZELK_HS_GerDevState(batch.data(), static_cast<int32_t>(batch.size()));
        }
        batch.clear();
    };
    // The store walk is completed before any adapter call or notification. The pointers stay valid
    // until the Release at the end of the second loop, which must run for every record, including
    // those that are not of kind 5.
    std::vector<CDeviceRecord*> recs;
    for (CDeviceRecord* rec = store->FirstDevice(); rec; rec = store->NextDevice())
        recs.push_back(rec);
    for (CDeviceRecord* rec : recs) {
        if (rec->bIp == 5) {
            KX_DEVICE_STATE s;
            std::memset(&s, 0, sizeof s);
            const std::string id = rec->AdressText();
            logintext::CopyText(s.DeviceId, sizeof s.DeviceId, id.c_str(), id.size() + 1);
            // Status 12 gives 1 in both forms. Status 11 gives 1 for a refresh on command but 0
            // for the poll.
            s.State = pollForm ? (rec->Status == 12 ? 1 : 0) : ((rec->Status == 11 || rec->Status == 12) ? 1 : 0);
            batch.push_back(s);
            if (pollForm) {
                Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfCloudDevState, MSG_NOTIFY);
                SendUi(n);
            }
            // Hands over full batches as they arise; the flush after the loop sends the rest. 2300
            // matching devices make calls of 1000, 1000 and 300.
            if (static_cast<int>(batch.size()) == kStateBatch)
                flush();
        }
        rec->Release();
    }
    flush();
}

void CLoginDeviceMdl::HandleCloudStates(const Mdl_Msg_t& mdl)
{
    // The DeviceId word is a flag in this command: nonzero also logs in the devices of kind 3 and
    // starts the poll, zero does a single refresh.
    const int start = mdl.msg.Word(MsgOff::DeviceId);
    if (start != 0) {
        CConfigStore* store = CConfigStore::GetInstance();
        std::vector<int> cloudIds;
        for (CDeviceRecord* rec = store->FirstDevice(); rec; rec = store->NextDevice()) {
            if (rec->bIp == 3)
                cloudIds.push_back(rec->ID);
            rec->Release();
        }
        // The logins start only when the store walk is over and its records are released. Each
        // gets its own copy of the message with the id filled in, so HandleLogin sees an ordinary
        // login for one device.
        for (int id : cloudIds) {
            Mdl_Msg_t m = mdl;
            m.msg.SetWord(MsgOff::DeviceId, id);
            HandleLogin(m);
        }
    }
    QueryCloudStates(false);
    if (start != 0)
        StartCloudPoll();
    Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfCloudDevState, MSG_NOTIFY);
    n.SetWord(MsgOff::DeviceId, 1);
    SendUi(n);
}

void CLoginDeviceMdl::StartCloudPoll()
{
    if (!m_cloudPollStopped.load() || m_stopWorkers.load())
        return;  // one poll at a time
    // The stop flag can be set while the old loop is still finishing a query. Starting a running
    // QThread has no effect, so its end is awaited first.
    if (m_cloudThread->isRunning())
        m_cloudThread->wait();
    // Cleared after the wait, or the old loop could miss its stop, and before the start, or the
    // new loop would leave at once.
    m_cloudPollStopped = false;
    m_cloudThread->start(QThread::InheritPriority);
}

// Only asks the loop to end and does not wait for it; StartCloudPoll does the waiting if the
// thread is needed again.
void CLoginDeviceMdl::StopCloudPoll()
{
    {
        // Without this lock the flag could change between the loop's check and its sleep. The
        // wake-up would then be lost and the stop delayed by a full poll interval.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_cloudPollStopped = true;
    }
    m_sleepCond.notify_all();
}

// Plain function for the thread to run; self must be the CLoginDeviceMdl and has to outlive the
// loop.
int CLoginDeviceMdl::CloudLoopEntry(void* self)
{
    static_cast<CLoginDeviceMdl*>(self)->CloudStateLoop();
    return 0;
}

void CLoginDeviceMdl::CloudStateLoop()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            // Sleeps before the first query, since HandleCloudStates has just made one. The
            // predicate ignores stray wake-ups and ends the sleep early on a stop.
            m_sleepCond.wait_for(lock, std::chrono::milliseconds(m_settings.cloudPollMs),
                                 [this] { return m_stopWorkers.load() || m_cloudPollStopped.load(); });
            if (m_stopWorkers.load() || m_cloudPollStopped.load())
                return;
        }
        // Runs with m_sleepMutex released, so StopCloudPoll is not held up by a slow adapter call.
        // A stop set meanwhile is seen at the next wait, which then returns immediately.
        QueryCloudStates(true);
        Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfCloudDevState, MSG_NOTIFY);
        n.SetWord(MsgOff::DeviceId, 1);
        SendUi(n);
    }
}
