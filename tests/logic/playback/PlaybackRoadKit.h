// The playback roads over the staged adapters, the player and the simulated devices: the set-up and
// tear-down that every playback road program shares.
#pragma once

#include "LiveTestSupport.h"
#include "LoginTestUtil.h"

#include "logic/PlaybackEnv.h"
#include "logic/RecordQueryStore.h"

#include <QFile>

#include <cstdlib>
#include <ctime>
#include <memory>
#include "TestPaths.h"

namespace livetest {

class PlaybackRoadTest : public RoadTest {
protected:
    // Program `app` over the simulated devices of `devsimXml`, every staged adapter and the
    // player; the playback environment answers with this road's manager, pool and query store
    // and the wall clock. The caller stops on a fatal failure.
    void StartPlaybackRoad(const char* app, const QByteArray& devsimXml)
    {
        setenv("TZ", "UTC", 1);
        tzset();
        RoadApp(app);
        ASSERT_TRUE(m_files.isValid());
        const QString xml = m_files.filePath(QStringLiteral("devsim.xml"));
        {
            QFile f(xml);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(devsimXml);
        }
        setenv("MIREO_DEVSIM_XML", xml.toUtf8().constData(), 1);
        LoadStaged(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), "Tessor_GetStats");
        m_liveEnv = MakeEnv(nullptr, &m_knobs, m_mgr.get(), m_pool.get());
        m_liveEnv.store = LiveEnv::Defaults().store;
        m_env.store = m_liveEnv.store;
        CSdkManager* mgr = m_mgr.get();
        CDecodeChannelPool* pool = m_pool.get();
        CRecordQueryStore* qs = &m_queries;
        m_env.sdkManager = [mgr] { return mgr; };
        m_env.decodePool = [pool] { return pool; };
        m_env.queryStore = [qs] { return qs; };
        m_env.clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
        m_env.recordFormat = [] { return 0; };
        m_env.openPicture = [](const QString&) {};
        m_env.watchdogMs = 1000;
        UseLoginModule();
    }
    void EndPlaybackRoad()
    {
        StopRoad();
        ResetPlaybackEnv();
        m_store.reset();
        m_pool.reset();
        unsetenv("MIREO_DEVSIM_XML");
        DeleteRoadApp();
    }

    std::unique_ptr<logintest::ScratchStore> m_store;
    LiveEnv m_liveEnv;
    PlaybackEnv m_env;
    CRecordQueryStore m_queries;
};

}  // namespace livetest
