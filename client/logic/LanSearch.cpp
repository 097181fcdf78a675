// The LAN device search of the configuration module: one worker per adapter, each filing what
// its adapter found in the configuration store and announcing the end with notify 11.

#include "logic/ConfigureMdl.h"

#include "adapters/common/ZelkApi.h"
#include "core/MyThread.h"
#include "logic/DeviceSdkLib.h"
#include "logic/SdkManager.h"
#include "store/ConfigStore.h"

#include <algorithm>
#include <cstring>
#include <vector>

struct CConfigureMdl::SearchSlot {
    CMyThread thread;
    CConfigureMdl* module = nullptr;
    CDeviceSdkLib* sdk = nullptr;
};

namespace {

// Copies at most `keep` bytes of a text field, the destination terminated and zero behind it.
template <size_t N, size_t M>
void CopyField(char (&dst)[N], const char (&src)[M], size_t keep = N - 1)
{
    std::memset(dst, 0, N);
    const size_t room = std::min({N - 1, M, keep});
    size_t n = 0;
    while (n < room && src[n] != 0)
        ++n;
    std::memcpy(dst, src, n);
}

}  // namespace

// Both here, where a search slot is a complete type.
CConfigureMdl::CConfigureMdl(CProcessBase* owner)
    : CProcessBase(owner, false), m_env(CurrentConfigEnv())
{
}

CConfigureMdl::~CConfigureMdl()
{
    // The handlers use this object's members: end the thread before they go.
    if (isRunning())
        Stop(-1);
    for (auto& slot : m_slots) {
        if (slot)
            slot->thread.wait();
    }
}

void CConfigureMdl::SendSearchNotify(int32_t result, int32_t count, int32_t kind)
{
    Mdl_Msg_t n;
    std::memset(&n, 0, sizeof n);
    n.msg = Inner_Msg_t::Make(LogicCmd::NtfSearchResult, MSG_NOTIFY);
    n.msg.result = result;
    n.msg.SetWord(MsgOff::Channel, count);
    n.msg.SetWord(MsgOff::Value, kind);
    n.source = MDL_CONFIGURE;
    n.dest = MDL_UI;
    SendMsg(n);
}

void CConfigureMdl::OnSearch(const Mdl_Msg_t& msg)
{
    const int32_t kind = msg.msg.Word(MsgOff::Value);
    CSdkManager* mgr = m_env.sdkManager ? m_env.sdkManager() : nullptr;
    const std::vector<CDeviceSdkLib*> sdks = mgr ? mgr->DeviceSdks() : std::vector<CDeviceSdkLib*>();
    const bool all = kind == SEARCH_ALL_KINDS;
    SendSearchNotify(0, all ? static_cast<int32_t>(sdks.size()) : 1, -1);

    bool has3 = false;
    bool has11 = false;
    for (CDeviceSdkLib* sdk : sdks) {
        has3 = has3 || sdk->Fac() == 3;
        has11 = has11 || sdk->Fac() == 11;
    }
    // The other makers' searches go after the ones they would disturb on the network.
    CDeviceSdkLib* deferred1 = nullptr;
    CDeviceSdkLib* deferred3 = nullptr;
    CDeviceSdkLib* deferred5 = nullptr;
    int slot0 = -1;
    int slot5 = -1;
    int slot11 = -1;
    int nextSlot = 0;
    int started = 0;
    for (CDeviceSdkLib* sdk : sdks) {
        const int32_t fac = sdk->Fac();
        if (!all && fac != kind)
            continue;
        if (fac == 5) {
            deferred5 = sdk;
            continue;
        }
        if (fac == 1) {
            deferred1 = sdk;
            continue;
        }
        if (fac == 3 && has3 && has11) {
            deferred3 = sdk;
            continue;
        }
        const int slot = StartSearch(sdk, nextSlot);
        started += slot >= 0 ? 1 : 0;
        if (fac == 0)
            slot0 = slot;
        else if (fac == 11)
            slot11 = slot;
    }
    if (deferred3) {
        WaitSearch(slot11);
        started += StartSearch(deferred3, nextSlot) >= 0 ? 1 : 0;
    }
    if (deferred5) {
        WaitSearch(slot0);
        slot5 = StartSearch(deferred5, nextSlot);
        started += slot5 >= 0 ? 1 : 0;
    }
    if (deferred1) {
        WaitSearch(slot5);
        StartSearch(deferred1, nextSlot);
    } else if (started == 0) {
        SendSearchNotify(-1, 0, 0);
    }
}

int CConfigureMdl::StartSearch(CDeviceSdkLib* sdk, int& nextSlot)
{
    if (nextSlot >= SEARCH_SLOTS) {
        // Ten workers at most: a further adapter is not searched this time.
        SendSearchNotify(-1, 0, sdk->Fac());
        return -1;
    }
    const int i = nextSlot++;
    if (!m_slots[i]) {
        m_slots[i].reset(new SearchSlot);
        m_slots[i]->module = this;
        m_slots[i]->thread.SetThreadFunc(&CConfigureMdl::SearchWorker, m_slots[i].get());
    }
    SearchSlot& slot = *m_slots[i];
    // A worker of the previous search still running in this slot keeps its adapter: that
    // adapter is not searched again now.
    if (slot.thread.isRunning())
        return -1;
    slot.sdk = sdk;
    slot.thread.start();
    return i;
}

void CConfigureMdl::WaitSearch(int slot)
{
    if (slot >= 0 && slot < SEARCH_SLOTS && m_slots[slot])
        m_slots[slot]->thread.wait();
}

int CConfigureMdl::SearchWorker(void* user)
{
    SearchSlot* slot = static_cast<SearchSlot*>(user);
    slot->module->RunSearch(*slot);
    return 0;
}

void CConfigureMdl::RunSearch(SearchSlot& slot)
{
    CDeviceSdkLib* sdk = slot.sdk;
    std::vector<KX_SEARCH_DEVICE_INFO> found(SEARCH_MAX_RESULTS);
    std::memset(found.data(), 0, found.size() * sizeof(KX_SEARCH_DEVICE_INFO));
    CConfigStore* store = CConfigStore::GetInstance();
    if (store) {
        const QByteArray segment = store->GetSearchSegment().toUtf8();
        // At most 15 bytes and a terminator in the 16 bytes the adapter reads.
        std::memcpy(found[0].NetCommon.Common, segment.constData(), std::min<size_t>(segment.size(), 15));
    }
    int32_t count = SEARCH_MAX_RESULTS;
    const bool ok = sdk->Zelk_SearchDevice(found.data(), &count, SEARCH_WAIT_MS);
    if (ok && store) {
        const int n = std::clamp(count, 0, static_cast<int32_t>(SEARCH_MAX_RESULTS));
        for (int i = 0; i < n; ++i) {
            const KX_SEARCH_DEVICE_INFO& src = found[static_cast<size_t>(i)];
            KX_SEARCH_DEVICE_INFO copy;
            std::memset(&copy, 0, sizeof copy);
            CopyField(copy.Name, src.Name, 32);
            CopyField(copy.IpAddr, src.IpAddr);
            CopyField(copy.UserName, src.UserName);
            CopyField(copy.Password, src.Password);
            copy.Port = src.Port;
            CopyField(copy.Mac, src.Mac);
            copy.DevType = src.DevType;
            copy.Factory = src.Factory;
            copy.NetCommon = src.NetCommon;
            store->AddSearchResult(copy);
        }
    }
    SendSearchNotify(ok ? 0 : -1, 0, sdk->Fac());
}
