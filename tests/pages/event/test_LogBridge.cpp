// The Log page with the real main window: operator rows and alarm rows posted into the
// logic-to-UI mailbox (notify 5; log class 10 for the operator log) are written by the main
// window's pump and found by the page's default window; a device deleted through the main
// window's signal leaves the filter and its rows leave the database.

#include "LogPageFixture.h"

#include "logic/LogicMsg.h"
#include "mainframe/FatherTabWidget.h"

namespace logpage {
namespace {

const auto* g_logBridgeEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

void PostLog(int logClass, int device, int channel, int64_t t, const char* text)
{
    Inner_Msg_t n = Inner_Msg_t::Make(5, MSG_NOTIFY);
    n.SetWord(MsgOff::Channel, channel);
    n.SetWord(MsgOff::Value, logClass);
    n.SetWord(MsgOff::DeviceId, device);
    n.SetWord(MsgOff::W44, static_cast<int32_t>(t));
    if (text)
        n.SetText(MsgOff::Text1, text);
    CAppContext::GetInstance()->PostMailboxMsg(n);
}

int AlarmRowsOf(int device)
{
    std::vector<AlarmEventItem> out(50);
    AlarmLogQuery q;
    q.deviceId = device;
    q.startTime = 0;
    q.endTime = At(2049, 1, 1, 0, 0, 0);
    q.limit = 50;
    q.items = out.data();
    return CConfigStore::GetInstance()->GetEventLogDb().QueryAlarms(q);
}

class LogBridge : public LogPageTest
{
protected:
    void TearDown() override
    {
        m_page.reset();
        if (m_wnd)
            m_wnd->StopLogicMsgPump();
        m_wnd.reset();
        LogPageTest::TearDown();
    }
    std::unique_ptr<FatherTabWidget> m_wnd;
};

TEST_F(LogBridge, MailboxRowsAppearAndADeletedDeviceLeavesFilterAndDatabase)
{
    const int front = AddDevice("Front", "10.0.0.1");
    const int back = AddDevice("Back", "10.0.0.2");
    m_wnd = std::make_unique<FatherTabWidget>();
    ASSERT_EQ(m_wnd.get(), FatherTabWidget::MainWindow());

    const int64_t now = QDateTime::currentSecsSinceEpoch();
    PostLog(10, 0, 0, now - 30, "Operator opened the log page");
    PostLog(10, 0, 0, now - 20, "Operator changed a \"view\"");
    PostLog(1, front, 0, now - 15, nullptr);   // motion on the first channel
    PostLog(3, back, 1, now - 10, nullptr);    // video loss
    PostLog(1, back, 2, now - 5, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return CAppContext::GetInstance()->MailboxCount() == 0; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AlarmRowsOf(0) == 3; }, 20000));

    // Operator log, default window.
    EXPECT_TRUE(Search().isEmpty());
    QVector<QStringList> rows = Rows();
    // Below them, the main window's own line of the login that opened it.
    ASSERT_EQ(3, rows.size());
    EXPECT_TRUE(rows[2][2].endsWith("Logged in to the system")) << qPrintable(rows[2][2]);
    EXPECT_EQ("Operator changed a \"view\"", rows[0][2]);
    EXPECT_EQ("Operator opened the log page", rows[1][2]);

    // Alarm log: one device and the motion kind give the rows a direct query finds.
    Combo("cmbLogType")->setCurrentIndex(1);
    Combo("cmbAlarm")->setCurrentIndex(Combo("cmbAlarm")->findData(1));
    Combo("cmbDevice")->setCurrentIndex(Combo("cmbDevice")->findData(back));
    EXPECT_TRUE(Search().isEmpty());
    rows = Rows();
    std::vector<AlarmEventItem> direct(50);
    AlarmLogQuery q;
    q.deviceId = back;
    q.alarmType = 1;
    q.startTime = At(2000, 1, 1, 0, 0, 0);
    q.endTime = QDateTime(QDate::currentDate(), QTime(23, 59, 59)).toSecsSinceEpoch();
    q.limit = 50;
    q.items = direct.data();
    const int n = Db().QueryAlarms(q);
    ASSERT_EQ(1, n);
    ASSERT_EQ(1, rows.size());
    EXPECT_EQ((QStringList{"1", "Back", T("Log.Channel") + "3",
                           QDateTime::fromSecsSinceEpoch(direct[0].time).toString("yyyy-MM-dd hh:mm:ss"),
                           T("Log.Motion")}),
              rows[0]);

    // The main window announces the deletion before the store drops the device.
    emit m_wnd->sig_DelDevice(back, 0);
    Store()->RemoveDevice(back);
    EXPECT_EQ(-1, Combo("cmbDevice")->findData(back));
    EXPECT_EQ(0, AlarmRowsOf(back));
    EXPECT_EQ(1, AlarmRowsOf(front));
}

}  // namespace
}  // namespace logpage
