/*
 * Plays live streams and recorded files by mapping the client's port numbers to ports taken from
 * PlayCtrl. For a stream, OpenStreamEx marks the port as waiting, StartPlay keeps the window, and
 * the first header given to InputData takes a PlayCtrl port, opens it and starts play; OpenFileEx
 * takes one at once for a file. Calls on a port run under its recursive lock, and the mutex of the
 * port table is taken inside that lock, never around it. Closing goes in the order close, free,
 * remove the record. File ends pass through a queue to a thread that calls the client.
 */
#include "adapters/hikplay/HikPlayer.h"
#include "adapters/common/DebugOutput.h"

#include "adapters/common/TextConvert.h"
#include "platform/playctrl/PlayM4.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void PlayDebug(const char* text)
{
    debugout::Text(text);
}

// Takes what PlayCtrl's decode callback delivers and drops it; OpenFromHeader registers it with a
// null user pointer.
void NoDecode(int32_t, const uint8_t*, int32_t, const PLAYAPI_FRAME_INFO*, void*) {}

// Paths come as UTF-8; PlayCtrl takes the device-side code page.
std::string ToAnsi(const char* path)
{
    // In a double-byte code page such as GBK a Chinese character shrinks from three UTF-8 bytes to
    // two, so the source length is enough. The two extra bytes leave room for the terminator, even
    // with an empty path.
    std::vector<char> buf(std::strlen(path) + 2);
    Utf8ToAnsi(path, buf.data());
    return std::string(buf.data());
}

}  // namespace

// A local static is initialised once even if two threads make the first call together, so there is
// only one player and one file end thread.
HikPlayer* HikPlayer::Instance()
{
    // Never destroyed: PlayCtrl's threads may call its relays until the process ends.
    static HikPlayer* instance = new HikPlayer;
    return instance;
}

HikPlayer::HikPlayer()
{
    for (int i = 0; i < kPorts; ++i)
        m_entries[i].port = i;
    // Started last, when the entries are filled in. RunFileEnds has no exit, so the thread cannot
    // be joined; it may use `this` for good because the instance is never deleted.
    m_endThread = std::thread([this] { RunFileEnds(); });
    m_endThread.detach();
}

std::recursive_mutex* HikPlayer::PortLock(int32_t port)
{
    return ValidPort(port) ? &m_portLocks[port] : nullptr;
}

// The pointer stays in use after the map mutex is released. That holds only while the caller has
// the port's lock, since RemoveRecord is called under the same lock.
HikPlayer::PortRecord* HikPlayer::Record(int32_t port)
{
    std::lock_guard<std::mutex> lock(m_mapMutex);
    auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : it->second.get();
}

HikPlayer::PortRecord* HikPlayer::NewRecord(int32_t port, int32_t playPort, uint32_t window)
{
    auto rec = std::make_unique<PortRecord>();
    rec->playPort = playPort;
    rec->window = window;
    // The file object exists from the start without a name; whether it is open tells if a
    // recording is running.
    rec->record = std::make_unique<QFile>();
    std::lock_guard<std::mutex> lock(m_mapMutex);
    // Taken before the move, which leaves rec empty. Callers come here only when Record found
    // nothing, as an assignment over an existing record would destroy it.
    PortRecord* raw = rec.get();
    m_ports[port] = std::move(rec);
    return raw;
}

void HikPlayer::RemoveRecord(int32_t port)
{
    // Declared outside the locked block, so closing the recording file and destroying the record
    // happen after the map mutex is released. Look-ups for other ports do not wait for the disk.
    std::unique_ptr<PortRecord> gone;
    {
        std::lock_guard<std::mutex> lock(m_mapMutex);
        auto it = m_ports.find(port);
        if (it == m_ports.end())
            return;
        gone = std::move(it->second);
        m_ports.erase(it);
    }
    if (gone->record && gone->record->isOpen())
        gone->record->close();
}

bool HikPlayer::PlayPort(int32_t port, int32_t* playPort)
{
    if (!ValidPort(port))
        return false;
    PortRecord* rec = Record(port);
    if (!rec)
        return false;
    *playPort = rec->playPort;
    return true;
}

// Makes no PlayCtrl call. A record the port already has stays, and OpenFromHeader reuses its
// PlayCtrl port; clearing `opened` makes the next StartPlay wait for a header again.
int32_t HikPlayer::OpenStreamEx(int32_t port, int32_t mode, int32_t flag)
{
    if (!ValidPort(port))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortEntry& e = m_entries[port];
    e.mode = mode;
    e.flag = flag;
    e.pending = true;
    e.opened = false;
    return 1;
}

int32_t HikPlayer::StartPlay(int32_t port, uint32_t window)
{
    if (!ValidPort(port))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    // Only a stream still waiting for its header keeps the window for later; an opened one
    // (stopped, or moved to another window) plays again at once.
    if (m_entries[port].pending && !m_entries[port].opened) {
        m_entries[port].window = window;  // play starts when the header arrives
        return 1;
    }
    PortRecord* rec = Record(port);
    if (!rec)
        return 0;
    int32_t ok = PlayM4_Play(rec->playPort, window);
    // SetPlayPos starts play again in this window, so it has to follow each move.
    rec->window = window;
    return ok;
}

int32_t HikPlayer::StopPlay(int32_t port)
{
    if (!ValidPort(port))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (rec)
        return PlayM4_Stop(rec->playPort);
    // Without a player there is nothing to stop: that is a success for a stream waiting for its
    // header and a failure for a port that was never opened.
    return m_entries[port].pending && !m_entries[port].opened ? 1 : 0;
}

int32_t HikPlayer::CloseStream(int32_t port)
{
    if (!ValidPort(port))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    // Cleared even when there is no player, so a header that arrives after the close no longer
    // opens the port.
    m_entries[port].pending = false;
    PortRecord* rec = Record(port);
    if (!rec)
        return 1;
    int32_t playPort = rec->playPort;
    int32_t result = PlayM4_CloseStream(playPort);
    // The record goes only after PlayCtrl has both closed the stream and freed the port. If either
    // fails, the record keeps the port number and the client can call close again.
    if (result) {
        result = PlayM4_FreePort(playPort);
        if (result)
            RemoveRecord(port);
    }
    return result;
}

// The caller must hold the port's lock; InputData does. Each step needs the one before it: a port,
// its mode, the decode callback, the open stream, then play.
int32_t HikPlayer::OpenFromHeader(int32_t port, uint8_t* header, int32_t size)
{
    PortEntry& e = m_entries[port];
    if (!e.pending)
        return 0;
    PortRecord* rec = Record(port);
    if (!rec) {
        int32_t playPort = -1;
        if (!PlayM4_GetPort(&playPort))
            return 0;
        rec = NewRecord(port, playPort, e.window);
    }
    const int32_t pp = rec->playPort;
    // Mode 1 is passed as 1 and every other value as 0, so a client mode of 2 opens like mode 0.
    if (!PlayM4_SetStreamOpenMode(pp, e.mode == 1 ? 1 : 0)) {
        PlayM4_GetLastError(pp);
        PlayM4_CloseStream(pp);
        PlayM4_FreePort(pp);
        RemoveRecord(port);
        return 0;
    }
    if (!PlayM4_SetDecCallBackEx(pp, &NoDecode, nullptr, 0)) {
        PlayM4_GetLastError(pp);
        return 0;
    }
    if (!PlayM4_OpenStream(pp, header, uint32_t(size), kStreamBuffer)) {
        // A header PlayCtrl refuses leaves no PlayCtrl port behind; the next header tries anew.
        PlayM4_GetLastError(pp);
        PlayM4_FreePort(pp);
        RemoveRecord(port);
        return 0;
    }
    // The stream is open by now, so it has to be closed before the port is freed; after a refused
    // header above, freeing is enough.
    if (!PlayM4_Play(pp, e.window)) {
        PlayM4_GetLastError(pp);
        PlayM4_CloseStream(pp);
        PlayM4_FreePort(pp);
        RemoveRecord(port);
        return 0;
    }
    rec->window = e.window;
    // `pending` stays set beside it, which is why StartPlay and StopPlay test both flags to tell a
    // waiting stream from an open one.
    e.opened = true;
    return 1;
}

int32_t HikPlayer::InputData(int32_t port, uint8_t* buffer, int32_t size, int32_t type)
{
    if (!ValidPort(port) || !buffer || size <= 0)
        return 0;
    // The port's lock spans look-up and feed, so a close cannot free the PlayCtrl port between.
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    // Written before the type is looked at, so blocks of every type are recorded in the order they
    // arrive. It happens once per call, so the feed retries below do not repeat a block in the
    // file.
    if (rec && rec->record && rec->record->isOpen())
        rec->record->write(reinterpret_cast<const char*>(buffer), size);
    char text[80];
    std::snprintf(text, sizeof text, "InputData dwDataType:%d nFreePort:%d\n", type, rec ? rec->playPort : -1);
    PlayDebug(text);
    // Tested before the check for a missing record, because the first header is what creates the
    // record.
    if (m_entries[port].pending && type == 1)
        return OpenFromHeader(port, buffer, size);
    if (!rec)
        return 0;
    // Other block types are accepted and dropped, so the client does not take them for a failed
    // feed.
    if (type != 2)
        return 1;
    if (PlayM4_InputData(rec->playPort, buffer, uint32_t(size)))
        return 1;
    // PlayCtrl refuses data while its source buffer is full, so the block is offered again every
    // 10 ms, up to kFeedRetries times. The port's lock is held throughout, so other calls on this
    // port wait that long. The message appears once per block, at the eighth retry, after about 80
    // ms.
    for (int retry = 1; retry <= kFeedRetries; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (PlayM4_InputData(rec->playPort, buffer, uint32_t(size)))
            return 1;
        if (retry == 8)
            PlayDebug("PlayM4_InputData failed \n");
    }
    return 0;  // the block was not taken: the caller learns it
}

int32_t HikPlayer::SetPlayPos(int32_t port, float pos)
{
    if (!ValidPort(port))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec)
        return 0;
    // The restart makes a stopped player run again before the position is set. The results of both
    // calls are ignored; only the move itself decides the answer.
    PlayM4_Stop(rec->playPort);
    PlayM4_Play(rec->playPort, rec->window);
    return PlayM4_SetPlayPos(rec->playPort, pos);
}

int32_t HikPlayer::CatchPic(int32_t port, const char* path, int32_t format)
{
    if (!ValidPort(port) || !path || !*path)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec)
        return 0;
    int32_t w = 0, h = 0;
    if (!PlayM4_GetPictureSize(rec->playPort, &w, &h) || w <= 0 || h <= 0)
        return 0;
    // 4.5 bytes per pixel hold a 32-bit bitmap and its headers. For 1920 x 1080 that is 9331200
    // bytes, of which the pixels need 8294400.
    std::vector<uint8_t> buf(size_t(std::ceil(double(w) * double(h) * 4.5)));
    uint32_t written = 0;
    // Format 0 gives a JPEG, any other value a BMP.
    int32_t ok = format ? PlayM4_GetBMP(rec->playPort, buf.data(), uint32_t(buf.size()), &written)
                        : PlayM4_GetJPEG(rec->playPort, buf.data(), uint32_t(buf.size()), &written);
    // A picture that does not fit the buffer is refused by PlayCtrl; nothing is written then.
    if (!ok || written > buf.size())
        return 0;
    // Opened only once the picture is in memory, so a failed capture does not empty a file that
    // already has this name.
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;  // no file: nothing is written anywhere
    bool done = file.write(reinterpret_cast<const char*>(buf.data()), qint64(written)) == qint64(written);
    file.close();
    return done ? ok : 0;
}

// Splits a packed time: six bits each for second and minute, five each for hour and day, four for
// the month, and the years since 2000 on top. For example, 1625203998 gives 2024-03-15 10:20:30.
// Only positive values pass, so the top bit is clear and the year lies between 2000 and 2031.
bool HikPlayer::UnpackTime(int32_t v, PLAYAPI_TIME* out)
{
    if (v <= 0)
        return false;
    uint32_t u = uint32_t(v);
    out->year = int32_t(u >> 26) + 2000;
    out->month = int32_t((u >> 22) & 15);
    out->day = int32_t((u >> 17) & 31);
    out->hour = int32_t((u >> 12) & 31);
    out->minute = int32_t((u >> 6) & 63);
    out->second = int32_t(u & 63);
    return true;
}

int32_t HikPlayer::QueryInfo(int32_t port, char* output, int32_t size, int32_t* returned)
{
    if (!ValidPort(port) || !output)
        return 0;
    if (size > 0 && size_t(size) < sizeof(PLAYAPI_TIME))
        return 0;  // the caller's record must hold the six values
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec)
        return 0;
    PLAYAPI_TIME t;
    // A value of 0 means there is no time to report; output and returned are then left as they
    // were.
    if (!UnpackTime(int32_t(PlayM4_GetSpecialData(rec->playPort)), &t))
        return 0;
    // Copied as bytes because output is a plain char buffer that need not be aligned for a
    // PLAYAPI_TIME.
    std::memcpy(output, &t, sizeof t);
    if (returned)
        *returned = int32_t(sizeof t);
    return 1;
}

int32_t HikPlayer::StartDataRecord(int32_t port, const char* path)
{
    if (!ValidPort(port) || !path || !*path)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec)
        return 0;
    // QFile must be closed before it gets another name, so starting again ends the running
    // recording. The new file is emptied on opening, and InputData then fills it.
    if (rec->record->isOpen())
        rec->record->close();
    rec->record->setFileName(QString::fromUtf8(path));
    return rec->record->open(QIODevice::ReadWrite | QIODevice::Truncate) ? 1 : 0;
}

int32_t HikPlayer::StopDataRecord(int32_t port)
{
    if (!ValidPort(port))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec)
        return 0;
    // Stopping when no recording runs also answers 1; the file object stays in the record for the
    // next start.
    if (rec->record->isOpen())
        rec->record->close();
    return 1;
}

int32_t HikPlayer::OpenFile(int32_t port, const char* path)
{
    if (!ValidPort(port) || !path)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec)
        return 0;
    // Works only on a port that already has a player, while OpenFileEx takes one if needed. The
    // converted path is a temporary that lives until the call returns.
    return PlayM4_OpenFile(rec->playPort, ToAnsi(path).c_str());
}

int32_t HikPlayer::OpenFileEx(int32_t port, const char* path, fFileRefCallBack indexCb, void* user)
{
    if (!ValidPort(port) || !path)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec) {
        int32_t playPort = -1;
        if (!PlayM4_GetPort(&playPort))
            return 0;
        // Window 0 is a placeholder: the file is only opened here, and StartPlay brings the real
        // window.
        rec = NewRecord(port, playPort, 0);
    }
    const int32_t pp = rec->playPort;
    // Set before the file is opened, because PlayCtrl starts building the index on opening and
    // reports its end through this callback.
    PlayM4_SetFileRefCallBack(pp, indexCb, user);
    if (PlayM4_OpenFile(pp, ToAnsi(path).c_str()))
        return 1;
    // A failed open gives up the PlayCtrl port and the record, even if the port had them before
    // this call.
    PlayM4_CloseFile(pp);
    PlayM4_FreePort(pp);
    RemoveRecord(port);
    return 0;
}

int32_t HikPlayer::CloseFile(int32_t port)
{
    if (!ValidPort(port))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    char text[96];
    std::snprintf(text, sizeof text, "111 CloseFile InputPort is %d FreePort is %d\n", port, rec ? rec->playPort : -1);
    PlayDebug(text);
    if (!rec)
        return 0;
    const int32_t pp = rec->playPort;
    int32_t result = PlayM4_CloseFile(pp);
    // As in CloseStream, the record stays if PlayCtrl fails to close or free. A port without a
    // player, however, gets 0 here and not 1.
    if (result) {
        result = PlayM4_FreePort(pp);
        if (result)
            RemoveRecord(port);
    }
    return result;
}

int32_t HikPlayer::SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void* user)
{
    if (!ValidPort(port))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec)
        return 0;
    {
        // RunFileEnds reads the pair under this mutex, so it never sees a new callback with an old
        // user pointer. The pair is stored before the relay is registered, so an end reported at
        // once finds it.
        std::lock_guard<std::mutex> m(m_mapMutex);
        rec->fileEndCb = cb;
        rec->fileEndUser = user;
    }
    return PlayM4_SetFileEndCallback(rec->playPort, &HikPlayer::FileEndRelay, this);
}

// Runs on PlayCtrl's side and only queues the port number. It takes no port lock, so it cannot
// wait for a thread that holds one while inside a PlayCtrl call, and the client's callback does
// not run within PlayCtrl.
void HikPlayer::FileEndRelay(int32_t playPort, void* user)
{
    auto* self = static_cast<HikPlayer*>(user);
    {
        std::lock_guard<std::mutex> lock(self->m_endMutex);
        self->m_endQueue.push_back(playPort);
    }
    self->m_endCv.notify_one();
}

void HikPlayer::RunFileEnds()
{
    for (;;) {
        int32_t playPort;
        {
            std::unique_lock<std::mutex> lock(m_endMutex);
            // The condition covers ends queued before the wait began as well as wake-ups without a
            // cause.
            m_endCv.wait(lock, [this] { return !m_endQueue.empty(); });
            playPort = m_endQueue.front();
            m_endQueue.pop_front();
        }
        // The queue holds PlayCtrl port numbers, but the client knows its own: if client port 5
        // plays on PlayCtrl port 2, a queued 2 is turned into 5. The map mutex is released again
        // before the port's lock is taken, since the other methods take them in the opposite order
        // and the two could block each other.
        int32_t port = -1;
        {
            std::lock_guard<std::mutex> lock(m_mapMutex);
            for (auto& p : m_ports)
                if (p.second->playPort == playPort)
                    port = p.first;
        }
        if (port < 0)
            continue;
        // Under the port's lock: a close of the port waits for the callback, and a callback
        // that closes the port itself goes on (the lock is recursive).
        std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
        fFileEndCallBack cb = nullptr;
        void* cbUser = nullptr;
        {
            // Looked up again because the port may have been closed, or opened on another PlayCtrl
            // port, while this thread waited for its lock.
            std::lock_guard<std::mutex> m(m_mapMutex);
            auto it = m_ports.find(port);
            if (it == m_ports.end() || it->second->playPort != playPort)
                continue;  // closed meanwhile
            cb = it->second->fileEndCb;
            cbUser = it->second->fileEndUser;
        }
        // Called without the map mutex, which is not recursive: a callback that closes the port or
        // asks for its position takes that mutex itself.
        if (cb)
            cb(port, cbUser);
    }
}

int32_t HikPlayer::SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT* rect, uint32_t window, uint8_t enable)
{
    if (!ValidPort(port))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec)
        return 0;
    // An empty or reversed rectangle, such as left 100 and right 100, is passed as null, just like
    // a missing one.
    PLAYAPI_RECT* source = rect && rect->left < rect->right && rect->top < rect->bottom ? rect : nullptr;
    return PlayM4_SetDisplayRegion(rec->playPort, uint32_t(region), source, window, enable);
}

int32_t HikPlayer::RectangleRegion(int32_t port, const PLAYAPI_RECT* rect)
{
    if (!ValidPort(port))
        return -1;
    std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
    PortRecord* rec = Record(port);
    if (!rec)
        return -1;
    // There is one rectangle for the whole player, shared by every port that has the relay
    // registered. A null rect keeps the last one and only registers the drawing.
    if (rect) {
        std::lock_guard<std::mutex> m(m_overlayMutex);
        m_overlay = *rect;
    }
    return PlayM4_RegisterDrawFun(rec->playPort, &HikPlayer::DrawRelay, this);
}

void HikPlayer::DrawRelay(int32_t, void* painter, void* user)
{
    auto* self = static_cast<HikPlayer*>(user);
    PLAYAPI_RECT r;
    {
        std::lock_guard<std::mutex> lock(self->m_overlayMutex);
        // Copied so that the mutex is not held while painting.
        r = self->m_overlay;
    }
    // A corner at (0, 0) means there is nothing to draw, so an all-zero rectangle removes the
    // outline. A rectangle from (0, 0) to (50, 50) is not drawn either.
    if (!painter || (r.left == 0 && r.top == 0) || (r.right == 0 && r.bottom == 0))
        return;
    auto* p = static_cast<QPainter*>(painter);
    // The painter belongs to the caller, so its pen and brush are put back by the restore below.
    p->save();
    QPen pen(QColor(0, 255, 0));  // the colour value 65280: pure green
    pen.setWidth(1);
    // A cosmetic pen stays one pixel wide however the painter is scaled.
    pen.setCosmetic(true);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the given width: from left 10 to
    // right 30 the width is 20, and the edges lie on 10 and 30.
    p->drawRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));  // outline through both corners
    p->restore();
}
