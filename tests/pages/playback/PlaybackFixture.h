// Shared pieces of the playback page's tests: the bridge test kit's main window and fake logic
// layer, a scratch device store, fake decode channels that log their calls, and a fixture that
// wires them to the playback controller.
#pragma once

#include "BridgeTestKit.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <ctime>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logic/DecodeChannel.h"
#include "logic/RecordQueryStore.h"
#include "pages/playback/PlaybackHandle.h"
#include "pages/playback/PlaybackRecords.h"
#include "core/InitLanguage.h"
#include "pages/playback/PlaybackUi.h"

namespace pbtest {

using namespace bridgetest;

// A decode channel that records what it is asked and answers as told.
class FakeChannel : public CDecodeChannel
{
public:
    explicit FakeChannel(int index) : CDecodeChannel(index, nullptr) {}

    // Holds the names of logged calls in call order. Overrides without a Log call, such as
    // SetVolume or OpenStream, leave nothing here, so a count of zero says nothing about them.
    std::vector<std::string> calls;
    // Guards calls alone. The answers and captured values below are read and written without it,
    // so a test sets them before another thread can use the channel.
    std::mutex lock;
    // Each flag is the return value of its call. The call is logged before the answer is given, so
    // a refused one counts too. pauseOk answers both pausing and resuming.
    bool openOk = true, startOk = true, pauseOk = true, soundOk = true, catchOk = true, recordOk = true;
    int fac = 1;
    int32_t volume = 0;
    float pos = 0;
    // Shared by OpenFile, CatchPic and StartDataRecord: the latest of the three overwrites it, so
    // a test reads it before causing another.
    std::string lastPath;
    // Kept with endUser so that a test can report the end of the file itself; the fake never calls
    // it.
    fFileEndCallBack endCb = nullptr;
    void* endUser = nullptr;

    // As the logic layer's playback session holds the channel's stream until its stop ran.
    void HoldStream(bool held) { m_opened = held ? 1 : 0; }

    void Log(const std::string& s)
    {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(s);
    }
    // Counts exact matches of the whole name, so "Pause" and "Resume" are counted apart although
    // PlayPause logs both.
    int Count(const std::string& s)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const auto& c : calls)
            n += c == s ? 1 : 0;
        return n;
    }

    bool OpenStream(int, int32_t, bool) override { return true; }
    bool CloseStream(int) override { return true; }
    bool OpenFile(int, const char* path) override
    {
        Log("OpenFile");
        lastPath = path;
        // A refused open leaves m_opened and m_playerFac as they were, so the channel does not
        // look opened after a failure.
        if (openOk) {
            m_opened = 1;
            m_playerFac = fac;
        }
        return openOk;
    }
    bool CloseFile(int) override
    {
        Log("CloseFile");
        m_opened = 0;
        return true;
    }
    bool StartPlay(uint32_t) override { Log("StartPlay"); return startOk; }
    bool StopPlay(int) override { Log("StopPlay"); return true; }
    bool NoPlay(int, int32_t) override { return true; }
    bool InputData(int, uint8_t*, int32_t, int32_t) override { return true; }
    bool PlaySound(int) override { Log("PlaySound"); return soundOk; }
    bool StopSoundShare(int) override { return true; }
    bool CatchPic(int, const char* path, int32_t) override { Log("CatchPic"); lastPath = path; return catchOk; }
    bool SetColor(int, int32_t, int32_t, int32_t, int32_t) override { return true; }
    bool GetColor(int, int32_t*, int32_t*, int32_t*, int32_t*) override { return true; }
    bool PlayFast(int) override { Log("PlayFast"); return true; }
    bool PlaySlow(int) override { Log("PlaySlow"); return true; }
    bool PlayPause(int, bool p) override { Log(p ? "Pause" : "Resume"); return pauseOk; }
    bool SetPlayPos(int, float p) override { Log("SetPlayPos"); pos = p; return true; }
    float GetPlayPos(int) override { return pos; }
    bool StepForward(int) override { return true; }
    bool StepBack(int) override { return true; }
    int32_t GetBufferValue(int, int32_t) override { return 0; }
    int32_t GetSourceBufferRemain(int) override { return 0; }
    bool ResetSourceBuffer(int) override { return true; }
    bool ResetBuffer(int) override { return true; }
    bool RefreshPlay(int) override { return true; }
    bool QueryInfo(int, int32_t, char*, int32_t, int32_t*) override { return false; }
    bool IsH265(int) override { return false; }
    bool StartDataRecord(int, const char* path, int32_t) override { Log("StartDataRecord"); lastPath = path; return recordOk; }
    bool StopDataRecord(int) override { Log("StopDataRecord"); return true; }
    bool SetVolume(int, uint16_t v) override { volume = v; return true; }
    int32_t GetVolume(int) override { return volume; }
    bool SetParam(int, int32_t, int32_t) override { return true; }
    bool SetFileEndCallBack(int, fFileEndCallBack cb, void* user) override
    {
        endCb = cb;
        endUser = user;
        return true;
    }
    bool SetNeedDecodePasswordCallback(int, void*, void*) override { return true; }
    bool RegisterDrawFun(int, fDrawCallBack, void*) override { return true; }
};

// Builds a search result row with a size of 1000, which callers overwrite when size matters.
// Channel, type and flags are cut to eight bits.
inline KX_Record_File_Info Entry(int dev, int ch, int32_t start, int32_t end, const char* name = "", int type = 0,
                                 int local = 0, int picture = 0)
{
    KX_Record_File_Info e;
    // The zeroed record also ends the name: strncpy copies at most one byte less than the array
    // holds, and the last byte stays zero even for a name that is too long.
    std::memset(&e, 0, sizeof e);
    e.DeviceId = dev;
    e.Channel = static_cast<uint8_t>(ch);
    e.StartTime = start;
    e.EndTime = end;
    e.RecordType = static_cast<uint8_t>(type);
    e.LocalFlag = static_cast<uint8_t>(local);
    e.PictureFlag = static_cast<uint8_t>(picture);
    std::strncpy(e.FileName, name, sizeof e.FileName - 1);
    e.FileSize = 1000;
    return e;
}

// Local time of a day and second as seconds since 1970.
inline int32_t At(const QDate& day, int h, int m, int s)
{
    // Reads the day and time in the process's zone, so the fixture must have set TZ first. Under
    // EST5, 9:07:03 local time is 14:07:03 UTC.
    return static_cast<int32_t>(QDateTime(day, QTime(h, m, s)).toSecsSinceEpoch());
}

// Stores a search result under queryId (the store takes the array).
inline void StoreResult(int queryId, const std::vector<KX_Record_File_Info>& rows)
{
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    // The store merges what it is given, so an earlier result under the same id has to go first or
    // its rows would remain beside the new ones.
    store->RemoveQueryResult(queryId);
    store->MergeQueryResult(queryId, rows.data(), static_cast<int32_t>(rows.size()));
}

class PlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // EST5 names no daylight saving rule: local time is five hours behind UTC all year, and
        // expected times do not depend on the machine. tzset makes the C library take up the
        // change.
        qputenv("TZ", "EST5");
        tzset();
        App();
        ResetContext();
        CAppContext::GetInstance()->m_Rights.m_ChannelRights.clear();
        CAppContext::GetInstance()->m_Rights.m_ChannelRights.insert(QStringLiteral("admin"), QStringLiteral("admin"));
        m_store = std::make_unique<ScratchStore>();
        m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
        m_logic = std::make_unique<FakeLogic>(m_wnd.get());
        for (int i = 0; i < 9; ++i) {
            // Window i plays on channel 75 + i, so the nine windows use 75 to 83. The channel
            // source below subtracts 75 again and answers null outside that range.
            m_channels[i] = std::make_unique<FakeChannel>(75 + i);
            CPlayWndInfo* st = CAppContext::GetInstance()->GetPlaybackWndState(i);
            st->Reset();
            st->m_nPlayMode = 0;
            // A page made by an earlier test of the program may have bound the cell and gone:
            // these windows have no widget, as in a process of their own.
            st->m_pWidget = nullptr;
            st->m_hWnd = 0;
        }
        CPlaybackHandle* h = CPlaybackHandle::GetInstance();
        h->SetChannelSource([this](int index) -> CDecodeChannel* {
            const int w = index - 75;
            return w >= 0 && w < 9 ? m_channels[w].get() : nullptr;
        });
        h->SetSoundStopper([this] { ++m_soundStops; });
        // Time stands still unless a test changes m_now, so timeouts can be crossed without
        // waiting.
        h->SetClock([this] { return m_now; });
        playbackui::SetMessageSink([this](const QString& t) {
            m_messages.push_back(t);
            return 1;
        });
    }
    void TearDown() override
    {
        // The controller goes first: its callbacks capture this fixture and hand out raw pointers
        // to its channels, which must not be used once the fixture is gone.
        CPlaybackHandle::ReleaseInstance();
        playbackui::SetMessageSink(nullptr);
        // The fake logic layer was built on the window's pointer, so it is destroyed before the
        // window.
        m_logic.reset();
        m_wnd.reset();
        m_store.reset();
        for (int i = 0; i < 9; ++i)
            CAppContext::GetInstance()->GetPlaybackWndState(i)->Reset();
    }

    CPlaybackHandle* H() { return CPlaybackHandle::GetInstance(); }
    CPlayWndInfo* W(int i) { return CAppContext::GetInstance()->GetPlaybackWndState(i); }
    FakeChannel& C(int i) { return *m_channels[i]; }
    // The reply of the last sent request of this command.
    void Reply(int cmd, int result)
    {
        // The latest request is answered, by a copy that keeps its other fields and changes the
        // kind and result. Without a request the assertion leaves this helper, but the calling
        // test runs on.
        auto sent = m_logic->Sent(cmd);
        ASSERT_FALSE(sent.empty());
        Inner_Msg_t r = sent.back();
        r.kind = MSG_RESPONSE;
        r.result = result;
        H()->OnLogicMsgAck(sent.back(), r);
    }

    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<FakeLogic> m_logic;
    std::unique_ptr<FakeChannel> m_channels[9];
    int m_soundStops = 0;
    int64_t m_now = 1700000000;
    QStringList m_messages;
};

}  // namespace pbtest
