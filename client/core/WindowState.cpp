/*
 * Keeps the state of the video windows in records that live as long as the table owning them. The
 * table's constructor creates them all; the bind calls then tie live, alarm and playback records
 * to a widget, and later Reset, CopyFrom and SetTimeMap change only what a window shows. The
 * getters and finders hand out borrowed pointers, null for a bad index or no match, which callers
 * must not delete. Nothing here locks, so callers have to keep access to a record in order
 * themselves.
 */
#include "core/WindowState.h"

#include <cstring>

#include <QCoreApplication>

#include "core/PtrToken.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

CPlayWndInfo::CPlayWndInfo(int nWndNo)
    : CPlayWndInfo(nWndNo, 0)
{
}

CPlayWndInfo::CPlayWndInfo(int nWndNo, int nPage)
    : m_nWndNo(nWndNo)
    , m_nPage(nPage)
{
    // Reset deletes the time map, which works this early because the member initializers have
    // already set that pointer to null.
    Reset();
}

CPlayWndInfo::~CPlayWndInfo()
{
    delete[] m_pTimeMap;
    if (m_nWidgetToken != 0)
        PtrToken::Release(m_nWidgetToken);
}

void CPlayWndInfo::Reset()
{
    m_nOpened = 0;
    m_nPlayState = 0;
    m_nWndType = 0;
    m_nStream = 0;
    m_bReconnect = false;
    m_nRefusals = 0;
    m_bReopenLogged = false;
    m_bRecord = false;
    m_bSoundOn = false;
    m_bChannelInRange = false;
    m_bAudio = false;
    m_bPlayFlag1 = false;
    m_bPlayFlag2 = false;
    m_bPlaybackStarted = false;
    m_nDevID = 0;
    m_nChannel = 0;
    m_nAutoStream = 0;
    m_nPlaybackReqId = 0;
    m_nRangeStart = 0;
    m_nRangeEnd = 0;
    m_nPosMark = 0;
    m_nAlarmOpenTime = 0;
    m_nAlarmHold = 0;
    m_nSpeed = 1024;
    m_nMouseFunc = -1;
    m_pLinked = nullptr;
    std::memset(m_szLocalFile, 0, sizeof(m_szLocalFile));
    // Frees the map instead of blanking it, so an idle window does not hold its 345600 bytes. The
    // pointer has to become null, since the next Reset or the destructor deletes it again.
    delete[] m_pTimeMap;
    m_pTimeMap = nullptr;
    m_strTitle.clear();
}

void CPlayWndInfo::BindWidget(QWidget* pWidget, uint32_t hWnd)
{
    // Binding the same widget again keeps its token, so a number already carried by messages stays
    // in force and only the handle is refreshed.
    if (pWidget != m_pWidget || m_nWidgetToken == 0) {
        if (m_nWidgetToken != 0)
            PtrToken::Release(m_nWidgetToken);
        m_nWidgetToken = PtrToken::Register(pWidget);
    }
    m_pWidget = pWidget;
    m_hWnd = hWnd;
}

bool CPlayWndInfo::GetDevName(QString& out) const
{
    CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(m_nDevID);
    if (!dev)
        return false;
    // The field may be filled to its last byte without a terminator, so the length is bounded by
    // the array size. QByteArray then adds the terminator that translate needs.
    const QByteArray name = QByteArray(dev->DevName, static_cast<int>(qstrnlen(dev->DevName, sizeof dev->DevName)));
    // The name serves as a translation key and comes back unchanged when no translation exists;
    // the address is never translated.
    if (!name.isEmpty())
        out = QCoreApplication::translate("CPlayWndInfo", name.constData());
    else
        out = QString::fromUtf8(dev->Adress, static_cast<int>(qstrnlen(dev->Adress, sizeof dev->Adress)));
    // Must follow the last read of the record's fields; both texts are copies by now.
    dev->Release();
    return true;
}

// Play mode, sound flag, automatic stream, position mark, mouse function, playback-started flag,
// linked window, local file and time map are not copied either. They keep this window's values, so
// call Reset first if old ones must not remain.
void CPlayWndInfo::CopyFrom(const CPlayWndInfo& other)
{
    if (&other == this)
        return;
    m_nOpened = other.m_nOpened;
    m_nPlayState = other.m_nPlayState;
    m_nWndType = other.m_nWndType;
    m_nStream = other.m_nStream;
    m_bReconnect = other.m_bReconnect;
    m_nRefusals = other.m_nRefusals;
    m_bReopenLogged = other.m_bReopenLogged;
    m_nDevID = other.m_nDevID;
    m_nChannel = other.m_nChannel;
    m_nSpeed = other.m_nSpeed;
    m_nPlaybackReqId = other.m_nPlaybackReqId;
    m_nRangeStart = other.m_nRangeStart;
    m_nRangeEnd = other.m_nRangeEnd;
    m_bPlayFlag1 = other.m_bPlayFlag1;
    m_bPlayFlag2 = other.m_bPlayFlag2;
    m_nAlarmOpenTime = other.m_nAlarmOpenTime;
    m_nAlarmHold = other.m_nAlarmHold;
    m_bChannelInRange = other.m_bChannelInRange;
    m_bRecord = other.m_bRecord;
    m_strTitle = other.m_strTitle;
    m_bAudio = other.m_bAudio;
}

bool CPlayWndInfo::IsSameSource(const CPlayWndInfo& other) const
{
    // The stream counts here, so main and sub stream of one channel are different sources;
    // IsChannel ignores it.
    return m_nDevID == other.m_nDevID && m_nChannel == other.m_nChannel
        && m_nStream == other.m_nStream;
}

bool CPlayWndInfo::IsChannel(int32_t nDevId, int nChannel) const
{
    return m_nDevID == nDevId && m_nChannel == nChannel;
}

void CPlayWndInfo::SetTimeMap(const void* pMap)
{
    if (!pMap)
        return;
    if (!m_pTimeMap)
        m_pTimeMap = new uint32_t[kTimeMapEntries];
    // No length is passed, so pMap must point to at least 86400 * 4 = 345600 bytes. A later call
    // overwrites the same buffer.
    std::memcpy(m_pTimeMap, pMap, kTimeMapBytes);
}

CWindowTable::CWindowTable()
{
    // Window numbers restart on each page: the record at page 2, index 5 has window number 5 and
    // page 2.
    for (int nIndex = 0; nIndex < kWndPerPage; ++nIndex)
        for (int nPage = 0; nPage < kLivePages; ++nPage)
            m_pLive[nPage][nIndex] = new CWindowState(nIndex, nPage);
    for (int i = 0; i < kPlaybackWnds; ++i)
        m_pPlayback[i] = new CWindowState(i);
    for (int i = 0; i < kAlarmWnds; ++i)
        m_pAlarm[i] = new CWindowState(i);
    m_pConfig = new CWindowState(0);
    for (int i = 0; i < kEmapWnds; ++i)
        m_pEmap[i] = new CWindowState(i);
}

CWindowTable::~CWindowTable()
{
    for (auto& page : m_pLive)
        for (CWindowState* p : page)
            delete p;
    for (CWindowState* p : m_pPlayback)
        delete p;
    for (CWindowState* p : m_pAlarm)
        delete p;
    delete m_pConfig;
    for (CWindowState* p : m_pEmap)
        delete p;
}

CWindowState* CWindowTable::GetLiveWndState(int nPage, int nIndex) const
{
    if (nPage < 0 || nPage >= kLivePages || nIndex < 0 || nIndex >= kWndPerPage)
        return nullptr;
    return m_pLive[nPage][nIndex];
}

// Takes the index before the page, the reverse of GetLiveWndState. A position outside the table is
// ignored.
void CWindowTable::BindLiveWnd(QWidget* pWidget, uint32_t hWnd, int nIndex, int nPage)
{
    if (CWindowState* p = GetLiveWndState(nPage, nIndex))
        p->BindWidget(pWidget, hWnd);
}

CWindowState* CWindowTable::FindLiveWndByChannel(int32_t nDevId, int nChannel) const
{
    // Lowest page first, then the lowest window of that page.
    for (int nPage = 0; nPage < kLivePages; ++nPage) {
        for (int nIndex = 0; nIndex < kWndPerPage; ++nIndex) {
            CWindowState* p = m_pLive[nPage][nIndex];
            // A reset record holds device 0 and channel 0; the play state test keeps idle windows
            // from matching that pair.
            if (p->m_nPlayState == 1 && p->IsChannel(nDevId, nChannel))
                return p;
        }
    }
    return nullptr;
}

CWindowState* CWindowTable::GetAlarmWndState(int nIndex) const
{
    return (nIndex >= 0 && nIndex < kAlarmWnds) ? m_pAlarm[nIndex] : nullptr;
}

void CWindowTable::BindAlarmWnd(QWidget* pWidget, uint32_t hWnd, int nIndex)
{
    if (CWindowState* p = GetAlarmWndState(nIndex))
        p->BindWidget(pWidget, hWnd);
}

CWindowState* CWindowTable::GetPlaybackWndState(int nIndex) const
{
    return (nIndex >= 0 && nIndex < kPlaybackWnds) ? m_pPlayback[nIndex] : nullptr;
}

void CWindowTable::BindPlaybackWnd(QWidget* pWidget, uint32_t hWnd, int nIndex)
{
    if (CWindowState* p = GetPlaybackWndState(nIndex))
        p->BindWidget(pWidget, hWnd);
}

CWindowState* CWindowTable::FindPlaybackWndByChannel(int32_t nDevId, int nChannel) const
{
    for (CWindowState* p : m_pPlayback) {
        // Any state other than idle (0) and live (1) counts as playback.
        if (p->m_nPlayState != 0 && p->m_nPlayState != 1 && p->IsChannel(nDevId, nChannel))
            return p;
    }
    return nullptr;
}

CWindowState* CWindowTable::GetConfigWndState() const
{
    return m_pConfig;
}

CWindowState* CWindowTable::GetEmapWndState(int nIndex) const
{
    return (nIndex >= 0 && nIndex < kEmapWnds) ? m_pEmap[nIndex] : nullptr;
}
