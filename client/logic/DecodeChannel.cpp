/*
 * Keeps the list of windows fed by one player port and turns playing controls into calls on the
 * player library that serves that port. Opening a stream or file settles m_playerFac first, and
 * the later controls look their player up from it again, so data and commands reach the library
 * that holds the port. Starting display records the drawn window; from then on, adding or removing
 * windows starts mirrors, stops them or moves the picture. The window list is guarded by
 * m_windowsLock, while the opened flag, the fac and the drawn window are atomics that can be read
 * without it.
 */
#include "logic/DecodeChannel.h"

#include "core/DebugOutput.h"
#include "logic/PlayerSdkLib.h"
#include "logic/SdkManager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kDeviceFacAll = 15;  // counts as fac 0 for decoding
constexpr int64_t kRawProbeMinSize = 1036;

// Copies the word out because p + off need not be aligned for a 32-bit read. The length is not
// checked: the caller's record must reach at least off + 4 bytes.
int32_t Word(const uint8_t* p, int off)
{
    int32_t v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

// A whole decimal number, or 0 when the text is not one.
int32_t StrictNumber(const QString& text)
{
    // toInt fails on empty text, on trailing letters and on values too large for an int, so "12a"
    // gives 0, just as a real "0" does.
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CDecodeChannel

CDecodeChannel::CDecodeChannel(int index, CSdkManager* manager) : m_manager(manager), m_index(index) {}

CDecodeChannel::~CDecodeChannel()
{
    // During destruction this resolves to this class's own version, whatever a subclass overrides.
    // It only empties the list and does not close the port.
    RemoveAllWindows();
}

// Looks the player up on each call, since an open may change m_playerFac. Before the first open
// the fac is 0. Callers have to test the result for null.
CPlayerSdkLib* CDecodeChannel::Player() const
{
    return m_manager ? m_manager->GetPlayerSdk(m_playerFac.load()) : nullptr;
}

CPlayerSdkLib* CDecodeChannel::FirstPlayer() const
{
    return m_manager ? m_manager->LowestPlayerSdk() : nullptr;
}

CPlayerSdkLib* CDecodeChannel::RegionPlayer() const
{
    const int fac = m_playerFac.load();
    return (fac == 3 || fac == 4) ? Player() : FirstPlayer();
}

// The list is changed under the lock and the player is called after its release. For kind 4 the
// result tells whether the picture moved, though the window stays listed either way; for other
// kinds it is true even when the mirror could not start.
bool CDecodeChannel::AddWindow(uint32_t widget, uint32_t hwnd, int32_t kind)
{
    {
        std::lock_guard<std::mutex> lock(m_windowsLock);
        // A window added again counts as the newest.
        m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                       [hwnd](const DecodeWindow& w) { return w.hwnd == hwnd; }),
                        m_windows.end());
        // The back of the list must be the newest window, because RemoveWindow moves the picture
        // there. With windows 5 and 7 listed, adding 5 again gives 7, 5.
        m_windows.push_back(DecodeWindow{widget, hwnd, kind});
    }
    if (kind == 4)
        return MovePicture(hwnd);
    // A further window of a stream already on screen (an e-map or tour window beside the live
    // grid) shows the picture as well; the window it is drawn in keeps it.
    const uint32_t drawn = m_drawWindow.load();
    // With no drawn window yet there is nothing to mirror; the window is only listed, and
    // ShowInOtherWindows picks it up once display starts.
    if (drawn != 0 && drawn != hwnd && hwnd != 0)
        StartMirror(hwnd);
    return true;
}

CPlayerSdkLib* CDecodeChannel::StreamPlayer() const
{
    // A stream opened with another player lives on that player's port only.
    CPlayerSdkLib* own = Player();
    return IsOpened() && own ? own : FirstPlayer();
}

// Copies the window ids under the lock and mirrors after releasing it. With windows 5, 7 and 9
// listed and the picture drawn in 7, it starts mirrors in 5 and 9.
void CDecodeChannel::ShowInOtherWindows()
{
    const uint32_t drawn = m_drawWindow.load();
    std::vector<uint32_t> others;
    {
        std::lock_guard<std::mutex> lock(m_windowsLock);
        for (const DecodeWindow& w : m_windows)
            if (w.hwnd != 0 && w.hwnd != drawn)
                others.push_back(w.hwnd);
    }
    if (drawn != 0)
        for (uint32_t hwnd : others)
            StartMirror(hwnd);
}

// A failure is only logged: the window stays in the list and the drawn picture is not affected.
void CDecodeChannel::StartMirror(uint32_t hwnd)
{
    CPlayerSdkLib* p = StreamPlayer();
    if (!p || !p->PlayApi_SetDisplayRegion(m_index, kMirrorRegion, nullptr, hwnd, 1))
        qCDebug(lcDebugOutput, "decode port %d: window %u cannot show the picture as well", m_index, hwnd);
}

// Passes the same region and window as StartMirror, with 0 as the last argument to switch it off.
// The result is dropped.
void CDecodeChannel::StopMirror(uint32_t hwnd)
{
    if (CPlayerSdkLib* p = StreamPlayer())
        p->PlayApi_SetDisplayRegion(m_index, kMirrorRegion, nullptr, hwnd, 0);
}

bool CDecodeChannel::MovePicture(uint32_t hwnd)
{
    CPlayerSdkLib* first = FirstPlayer();
    CPlayerSdkLib* own = Player();
    bool moved = false;
    // A stream opened with another player lives on that player's port only: the first
    // player would move nothing and the picture would stay in the old window. The own
    // player moves it, or, lacking the window change, starts its display again there.
    if (IsOpened() && own && own != first) {
        moved = own->PlayApi_ChangeWnd(m_index, hwnd);
        if (!moved) {
            own->PlayApi_StopPlay(m_index);
            moved = own->PlayApi_StartPlay(m_index, hwnd);
        }
    } else {
        // Reached when the stream is not opened, its player is the first one, or it has no player
        // of its own. There is no restart here if the window change is refused.
        moved = first ? first->PlayApi_ChangeWnd(m_index, hwnd) : false;
    }
    // The drawn window changes only after a successful move, as RemoveWindow and the mirrors
    // decide by it.
    if (moved)
        m_drawWindow = hwnd;
    return moved;
}

// Decides under the lock what has to happen and calls the player after releasing it. With windows
// 5, 7 and 9 and the picture drawn in 7, removing 7 moves the picture to 9 and returns 2, while
// removing 5 stops its mirror and returns 2. An unknown id changes nothing and returns 3.
int CDecodeChannel::RemoveWindow(uint32_t /*widget*/, uint32_t hwnd)
{
    uint32_t moveTo = 0;
    bool mirrored = false;
    int left = 0;
    {
        std::lock_guard<std::mutex> lock(m_windowsLock);
        const auto gone = std::remove_if(m_windows.begin(), m_windows.end(),
                                         [hwnd](const DecodeWindow& w) { return w.hwnd == hwnd; });
        // Has to be read before the erase, which invalidates the iterator.
        const bool removed = gone != m_windows.end();
        m_windows.erase(gone, m_windows.end());
        left = static_cast<int>(m_windows.size());
        // The player draws into one window. When that one closes while others still show the
        // stream, the picture goes to the most recently added of them: the window the operator
        // opened last.
        const uint32_t drawn = m_drawWindow.load();
        // The closing window is already erased, so back() is one of the remaining windows, and
        // left > 0 makes sure there is one.
        if (removed && left > 0 && hwnd != 0 && drawn == hwnd)
            moveTo = m_windows.back().hwnd;
        mirrored = removed && hwnd != 0 && drawn != 0 && drawn != hwnd;
        // Only the record is cleared; the player is not called when the last window goes.
        if (left == 0)
            m_drawWindow = 0;
    }
    // A window that showed the picture as well stops showing it; a window the picture moves
    // into stops being a copy of it (the player takes care of that as it moves the picture).
    if (mirrored)
        StopMirror(hwnd);
    // A failed move is only logged, and the count of remaining windows is returned all the same.
    if (moveTo != 0 && !MovePicture(moveTo))
        qCDebug(lcDebugOutput, "decode port %d: the picture could not move to window %u", m_index, moveTo);
    return left;
}

// Forgets the windows without calling the player, so neither mirrors nor display are stopped here.
void CDecodeChannel::RemoveAllWindows()
{
    std::lock_guard<std::mutex> lock(m_windowsLock);
    m_windows.clear();
    m_drawWindow = 0;
}

bool CDecodeChannel::HasWindow(uint32_t hwnd) const
{
    std::lock_guard<std::mutex> lock(m_windowsLock);
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [hwnd](const DecodeWindow& w) { return w.hwnd == hwnd; });
}

int CDecodeChannel::GetWindowCount() const
{
    std::lock_guard<std::mutex> lock(m_windowsLock);
    return static_cast<int>(m_windows.size());
}

// Returns a copy, so the caller can walk it without the lock while windows come and go.
std::vector<DecodeWindow> CDecodeChannel::Windows() const
{
    std::lock_guard<std::mutex> lock(m_windowsLock);
    return m_windows;
}

// The coordinates go to the player unscaled, unlike those of SetDisplayRegion.
bool CDecodeChannel::RectangleRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    CPlayerSdkLib* p = RegionPlayer();
    if (!p)
        return false;
    PLAYAPI_RECT r{x1, y1, x2, y2};
    return p->PlayApi_RectangleRegion(m_index, &r);
}

void CDecodeChannel::NotifyOpen(uint32_t, uint32_t) {}

// Scales a rectangle from widget to picture coordinates. In a 400 x 300 widget showing a 1920 x
// 1080 picture, (100, 75)-(300, 225) becomes (480, 270)-(1440, 810).
bool CDecodeChannel::SetDisplayRegion(uint32_t window, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool enable,
                                      int32_t widgetWidth, int32_t widgetHeight)
{
    CPlayerSdkLib* p = RegionPlayer();
    // The widget size is the divisor below, so zero is refused.
    if (!p || widgetWidth == 0 || widgetHeight == 0)
        return false;
    int32_t w = 0;
    int32_t h = 0;
    // Without a picture size the rectangle becomes all zeros, but the call still goes to the
    // player, so a request to disable the zoom is passed on too.
    if (!p->PlayApi_GetPictureSize(m_index, &w, &h)) {
        w = 0;
        h = 0;
    }
    PLAYAPI_RECT r;
    // The 64-bit product keeps a large coordinate times the picture size from overflowing; the
    // division drops the fraction.
    r.left = static_cast<int32_t>(int64_t(x1) * w / widgetWidth);
    r.top = static_cast<int32_t>(int64_t(y1) * h / widgetHeight);
    r.right = static_cast<int32_t>(int64_t(x2) * w / widgetWidth);
    r.bottom = static_cast<int32_t>(int64_t(y2) * h / widgetHeight);
    // The window is named to a player of fac 3 only; the others get 0.
    return p->PlayApi_SetDisplayRegion(m_index, 0, &r, m_playerFac.load() == 3 ? window : 0u, enable ? 1 : 0);
}

// The rule goes to the first player and to the port the caller gives, not to m_index.
bool CDecodeChannel::SetPEARule(int, int32_t port, const uint8_t* rule)
{
    CPlayerSdkLib* p = FirstPlayer();
    if (!p || !rule)
        return false;
    uint8_t* r = const_cast<uint8_t*>(rule);
    // The word at byte 12 picks the part to send: kind 0 sends bytes 20 to 179, kind 1 sends bytes
    // 180 to 215. Both add the 20-byte header and the extra data in bytes 216 to 279. Another kind
    // is refused without calling the player.
    switch (Word(rule, PEA_KIND_WORD)) {
    case 0:
        return p->PlayApi_SetPEARule(port, 1, r, PEA_HEADER_SIZE, r + PEA_KIND0_OFFSET, PEA_KIND0_SIZE,
                                     r + PEA_EXTRA_OFFSET, PEA_EXTRA_SIZE);
    case 1:
        return p->PlayApi_SetPEARule(port, 1, r, PEA_HEADER_SIZE, r + PEA_KIND1_OFFSET, PEA_KIND1_SIZE,
                                     r + PEA_EXTRA_OFFSET, PEA_EXTRA_SIZE);
    default:
        return false;
    }
}

bool CDecodeChannel::SetAnalysiLine(int, int32_t port, const uint8_t* record)
{
    CPlayerSdkLib* p = FirstPlayer();
    if (!p || !record)
        return false;
    // The player takes the record's first three words as values in its first three data
    // arguments, not as addresses.
    void* first = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(Word(record, 0))));
    const int32_t second = Word(record, 4);
    // Going through uint32_t keeps a negative word from being sign-extended on a 64-bit build: -1
    // arrives as 0xFFFFFFFF.
    void* third = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(Word(record, 8))));
    // The extra data lies in bytes 748 to 811, so the record must hold all 812 bytes.
    return p->PlayApi_SetAnalysiLine(port, 1, first, second, third, ANALYSIS_LINE_SIZE,
                                     const_cast<uint8_t*>(record + ANALYSIS_EXTRA_OFFSET), ANALYSIS_EXTRA_SIZE);
}

bool CDecodeChannel::SetHum(int, int32_t port, const uint8_t* record)
{
    CPlayerSdkLib* p = FirstPlayer();
    if (!p || !record)
        return false;
    // The flag is read from bytes 84 to 87, just past the record, so the caller's buffer must be
    // 88 bytes long. Only the low byte is kept: 256 would become 0.
    const uint8_t flag = static_cast<uint8_t>(Word(record, HUM_RECORD_SIZE));
    return p->PlayApi_SetHum(port, flag, const_cast<uint8_t*>(record), HUM_RECORD_SIZE);
}

// ---------------------------------------------------------------------------------------------
// CDecodeSoftChannel

void CDecodeSoftChannel::DecodeCallback(int32_t, const uint8_t*, int32_t, const PLAYAPI_FRAME_INFO*, void*) {}

void CDecodeSoftChannel::FileRefCallback(int32_t, void*) {}

// Fac 15 is turned into 0 before the decode mode is looked up. A mode of -1, also assumed without
// a manager, means the fac stands for itself: fac 5 gives 5 with mode -1 and 3 with mode 3.
int32_t CDecodeSoftChannel::PlayerFacFor(const CSdkManager* manager, int32_t deviceFac)
{
    if (deviceFac == kDeviceFacAll)
        deviceFac = 0;
    const int32_t mode = manager ? manager->GetDecodeMode(deviceFac) : -1;
    return mode == -1 ? deviceFac : mode;
}

bool CDecodeSoftChannel::IsRawStreamFile(const char* path)
{
    if (!path || !*path)
        return false;
    QFile f(QString::fromUtf8(path));
    // A file of exactly 1036 bytes is not accepted. One that does not exist has size 0 and is
    // turned away before the open.
    if (f.size() <= kRawProbeMinSize || !f.open(QIODevice::ReadOnly))
        return false;
    return f.read(5) == QByteArray("264DV", 5);
}

// Takes the number before the first underscore of the file name as the fac, then applies the
// decode mode. With no mode set and no raw stream content, "/rec/11_a.dav" gives 11,
// "/rec/5_a.mp4" gives 0 and "/rec/3_a.mp4" gives 3.
int32_t CDecodeSoftChannel::PlayerFacForFile(const CSdkManager* manager, const char* path)
{
    const QString p = QString::fromUtf8(path ? path : "");
    // The last dot of the whole path is used. If it sits in a folder name, the "extension"
    // contains a slash and matches neither container. The comparison is case-sensitive, so "MP4"
    // does not count as one.
    const int dot = p.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 ? p.mid(dot + 1) : QString();
    const bool container = ext == QLatin1String("avi") || ext == QLatin1String("mp4");

    // Without a slash lastIndexOf gives -1, and the name starts at 0. Without an underscore the
    // extension stays in the name, so "11.dav" is no number and gives 0.
    QString name = p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
    const int underscore = name.indexOf(QLatin1Char('_'));
    if (underscore >= 0)
        name = name.left(underscore);
    int32_t kind = StrictNumber(name);
    if (container && kind != 3)
        kind = 0;
    if (kind == kDeviceFacAll)
        kind = 0;

    const int32_t mode = manager ? manager->GetDecodeMode(kind) : -1;
    int32_t fac = mode == -1 ? kind : mode;
    // Raw content overrides both the name and the decode mode. The file is read only when the fac
    // is not already 0, as the check could change nothing then.
    if (fac != 0 && IsRawStreamFile(path))
        fac = 0;
    return fac;
}

bool CDecodeSoftChannel::OpenStream(int, int32_t deviceFac, bool live)
{
    // Has to come before Player(), which picks the library by this value.
    m_playerFac = PlayerFacFor(m_manager, deviceFac);
    // An opened channel reports success without another call to the player, so switching between
    // live and file mode needs a CloseStream first.
    if (m_opened.load())
        return true;
    CPlayerSdkLib* p = Player();
    if (!p) {
        qCDebug(lcDebugOutput, "playsdk NULLL");
        return false;
    }
    // The decode callback does nothing with the pictures, so it is passed without asking for
    // them: a player copies every decoded picture for a callback that wants them.
    const bool ok = p->PlayApi_OpenStreamEx(m_index, LIVE_BUFFER_SIZE,
                                            live ? PLAYAPI_STREAM_REALTIME : PLAYAPI_STREAM_FILE,
                                            &CDecodeSoftChannel::DecodeCallback, 0, this);
    // Set only on success, because StreamPlayer and MovePicture take an opened channel as a sign
    // that its own player holds the port.
    if (ok)
        m_opened = 1;
    return ok;
}

bool CDecodeSoftChannel::CloseStream(int)
{
    // Closing a channel that is not open succeeds and leaves the player alone, so a repeated close
    // does no harm.
    if (!m_opened.load())
        return true;
    CPlayerSdkLib* p = Player();
    if (!p)
        return false;
    const bool ok = p->PlayApi_CloseStream(m_index);
    // When the player refuses, the channel stays marked as opened and the close can be tried
    // again.
    if (ok)
        m_opened = 0;
    return ok;
}

bool CDecodeSoftChannel::OpenFile(int, const char* path)
{
    const int32_t fac = PlayerFacForFile(m_manager, path);
    m_playerFac = fac;
    CPlayerSdkLib* p = Player();
    // PlayerFacForFile accepts a null path, but the player is not given one.
    if (!p || !path)
        return false;
    // Files played with fac 3 or 11 are opened without a decode callback.
    fDisplayCallBack decode = (fac == 3 || fac == 11) ? nullptr : &CDecodeSoftChannel::DecodeCallback;
    const bool ok = p->PlayApi_OpenFileEx(m_index, path, &CDecodeSoftChannel::FileRefCallback, decode, this);
    m_opened = ok ? 1 : 0;
    return ok;
}

// Unlike CloseStream, this asks the player even when the channel is not marked as opened, and
// clears the mark whatever the answer.
bool CDecodeSoftChannel::CloseFile(int)
{
    CPlayerSdkLib* p = Player();
    const bool ok = p ? p->PlayApi_CloseFile(m_index) : false;
    m_opened = 0;
    return ok;
}

bool CDecodeSoftChannel::StartPlay(uint32_t window)
{
    CPlayerSdkLib* p = Player();
    const bool ok = p ? p->PlayApi_StartPlay(m_index, window) : false;
    // The drawn window must be recorded before ShowInOtherWindows runs: that method does nothing
    // while it is 0, and leaves out the window it names.
    if (ok) {
        SetDrawWindow(window);
        // Display started again (a stream switch): the stream's other windows show it again.
        ShowInOtherWindows();
    }
    return ok;
}

bool CDecodeSoftChannel::StopPlay(int)
{
    // The pause mark is cleared even when there is no player or it refuses to stop.
    m_paused = false;
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_StopPlay(m_index) : false;
}

// The unnamed first argument is ignored, here and in the controls below that take one: the port is
// m_index. Without a player the result is false or 0, which a caller cannot tell from the player's
// own answer of that value.
bool CDecodeSoftChannel::NoPlay(int, int32_t value)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_NOPlay(m_index, value) : false;
}

// m_opened is not tested here, so data for a port that is not open goes to the player, and its
// answer is returned.
bool CDecodeSoftChannel::InputData(int, uint8_t* buffer, int32_t size, int32_t dataType)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_InputData(m_index, buffer, size, dataType) : false;
}

bool CDecodeSoftChannel::PlaySound(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_PlaySound(m_index) : false;
}

bool CDecodeSoftChannel::StopSoundShare(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_StopSoundShare(m_index) : false;
}

bool CDecodeSoftChannel::CatchPic(int, const char* path, int32_t pictureType)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_CatchPic(m_index, path, pictureType) : false;
}

bool CDecodeSoftChannel::SetColor(int, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_SetColor(m_index, 0, brightness, contrast, saturation, hue) : false;
}

bool CDecodeSoftChannel::GetColor(int, int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue)
{
    CPlayerSdkLib* p = Player();
    if (!p)
        return false;
    // Reading into locals lets the caller pass null for values it does not want. If the player's
    // call fails, the outputs are still written, with 0 where the player filled nothing in;
    // without a player they are left alone.
    int32_t b = 0, c = 0, s = 0, h = 0;
    const bool ok = p->PlayApi_GetColor(m_index, 0, &b, &c, &s, &h);
    if (brightness)
        *brightness = b;
    if (contrast)
        *contrast = c;
    if (saturation)
        *saturation = s;
    if (hue)
        *hue = h;
    return ok;
}

bool CDecodeSoftChannel::PlayFast(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_PlayFast(m_index) : false;
}

bool CDecodeSoftChannel::PlaySlow(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_PlaySlow(m_index) : false;
}

bool CDecodeSoftChannel::PlayPause(int, bool pause)
{
    CPlayerSdkLib* p = Player();
    if (!p)
        return false;
    const bool ok = p->PlayApi_PlayPause(m_index, pause ? 1 : 0);
    // The mark follows only a change the player accepted, so IsPaused keeps the earlier state
    // after a refusal.
    if (ok)
        m_paused = pause;
    return ok;
}

bool CDecodeSoftChannel::SetPlayPos(int, float position)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_SetPlayPos(m_index, position) : false;
}

float CDecodeSoftChannel::GetPlayPos(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_GetPlayPos(m_index) : 0.0f;
}

bool CDecodeSoftChannel::StepForward(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_PlayOneByOneForhead(m_index) : false;
}

bool CDecodeSoftChannel::StepBack(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_PlayOneByOneBack(m_index) : false;
}

int32_t CDecodeSoftChannel::GetBufferValue(int, int32_t type)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_GetBufferValue(m_index, type) : 0;
}

int32_t CDecodeSoftChannel::GetSourceBufferRemain(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_GetSourceBufferRemain(m_index) : 0;
}

bool CDecodeSoftChannel::ResetSourceBuffer(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_ResetSourceBuffer(m_index) : false;
}

bool CDecodeSoftChannel::ResetBuffer(int)
{
    CPlayerSdkLib* p = Player();
    if (!p)
        return false;
    // Buffer type 3 is reset before type 1, and a failure on 3 leaves 1 as it was.
    return p->PlayApi_ResetBuffer(m_index, 3) && p->PlayApi_ResetBuffer(m_index, 1);
}

bool CDecodeSoftChannel::RefreshPlay(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_RefreshPlay(m_index) : false;
}

// Without a player neither buffer nor *returned is written, so callers should set them beforehand
// or test the result.
bool CDecodeSoftChannel::QueryInfo(int, int32_t type, char* buffer, int32_t size, int32_t* returned)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_QueryInfo(m_index, type, buffer, size, returned) : false;
}

bool CDecodeSoftChannel::IsH265(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_GetH265(m_index) : false;
}

// Does not touch the mark behind Recording(), which changes through SetRecording alone.
bool CDecodeSoftChannel::StartDataRecord(int, const char* path, int32_t fileType)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_StartDataRecord(m_index, path, fileType) : false;
}

bool CDecodeSoftChannel::StopDataRecord(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_StopDataRecord(m_index) : false;
}

bool CDecodeSoftChannel::SetVolume(int, uint16_t volume)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_SetVolume(m_index, volume) : false;
}

int32_t CDecodeSoftChannel::GetVolume(int)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_GetVolume(m_index) : 0;
}

bool CDecodeSoftChannel::SetParam(int, int32_t type, int32_t value)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_SetParam(m_index, type, value) : false;
}

// Registers with the player that m_playerFac names now. If a later open picks another fac, the
// callback has to be set again to reach that player.
bool CDecodeSoftChannel::SetFileEndCallBack(int, fFileEndCallBack cb, void* user)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_SetFileEndCallBack(m_index, cb, user) : false;
}

// cb goes on as an untyped pointer, so the compiler cannot check that its signature is the one the
// player calls.
bool CDecodeSoftChannel::SetNeedDecodePasswordCallback(int, void* cb, void* user)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_SetNeedDecodePasswordCallbackFun(m_index, cb, user) : false;
}

bool CDecodeSoftChannel::RegisterDrawFun(int, fDrawCallBack cb, void* user)
{
    CPlayerSdkLib* p = Player();
    return p ? p->PlayApi_RigisterDrawFun(m_index, cb, user) : false;
}
