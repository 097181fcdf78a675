/*
 * Runs the Log page on a store loaded from a temporary folder, with log rows that a test writes
 * itself and then searches for. SetUp prepares language, skin and store and registers the signal
 * hub, all before the first Page() call makes the page. A test then adds devices and rows, sets
 * the time span with SetWindow, clicks through Search and reads the table with Rows. Message boxes
 * block the click that opened them, so RunAnswering answers them from a timer. TearDown destroys
 * the page first and then takes back the process-wide hooks.
 */
#pragma once
// Fixture of the Log page tests: English texts, one skin of the stage tree, a scratch store
// (data.xml and ProcessInfo.db in a temporary folder) with a few devices, log rows written
// through the store's CEventLogDb, and a stand-in for the main window's device signals.

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "pages/event/LogWidget.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/EventLogDb.h"
#include "widgets/DefineCalendar.h"
#include "widgets/MainWindowLink.h"
#include "widgets/PortTable.h"

#include "../../core/QtTestApp.h"
#include "TestSource.h"
#include "../../widgets/WidgetTestSkin.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include "TestPaths.h"

// Emits what the main window emits about devices (same signatures).
class DeviceSignalHub : public QObject
{
    Q_OBJECT
signals:
    void sig_AddDevice(int lDevID);
    void sig_DelDevice(int lDevID, int lorgID);
    void sig_UpdateDevice(int lDevID);
};

namespace logpage {

// The date and time are taken as local time, so the seconds differ between time zones while the
// clock time stays the one written in the test.
inline int64_t At(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

// Runs an action during which message boxes may open; each is read and answered (OK, or
// Cancel when ok is false). Returns the texts in the order they were shown.
inline QStringList RunAnswering(const std::function<void()>& action, bool ok = true)
{
    QStringList shown;
    QTimer timer;
    timer.setInterval(20);
    // A modal box runs its own event loop inside action(), and the timer fires in that loop. This
    // is what lets the box be answered while action() is still waiting for it.
    QObject::connect(&timer, &QTimer::timeout, [&shown, ok] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("labtext"));
        auto* button = box->findChild<QPushButton*>(ok ? QStringLiteral("btnOk") : QStringLiteral("btnCancel"));
        // A modal window without the wanted button is left open and looked at again at the next
        // timeout, so action() does not return until something closes it.
        if (!button)
            return;
        // The text is read before the click, because the click may close and destroy the box. A
        // box without the label still adds an empty text, so the number of entries equals the
        // number of boxes answered.
        shown << (label ? label->text() : QString());
        button->click();
    });
    timer.start();
    action();
    timer.stop();
    return shown;
}

inline QString T(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

class LogPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        UseSkin(kWhiteSkin);
        QFile config(m_dir.filePath("Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[System]\nLanguage=English\n");
        config.close();
        CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(m_dir.filePath("Config.ini")));

        QFile data(m_dir.filePath("data.xml"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        // An empty organization with root 0, the OrgID that AddDevice gives its devices.
        data.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"10\"/>\n"
                   "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Devices\" OrgType=\"0\"/></OrgInfo>\n"
                   "<DeviceInfo/>\n<VideoInfo/>\n");
        data.close();
        CConfigStore::DeleteInstance();
        Store()->SetOrganizationFolder(m_dir.path());
        // The apostrophe in the user name is deliberate: SQL text that carries the name has to
        // quote it properly.
        Store()->SetCurrentUser(QStringLiteral("o'hara"));
        Store()->LoadAll();
        // Registered before any page exists, so that a page can connect to the hub while it is
        // being built.
        SetMainWindowSignalSource(&m_hub);
    }

    void TearDown() override
    {
        // The page goes while the hub and the store are still there. The hooks reset after it are
        // static and would otherwise carry a test's functions into the next test.
        m_page.reset();
        SetMainWindowSignalSource(nullptr);
        CLogWidget::SetSaveFileAsker(nullptr);
        SetLogExportWriter(nullptr);
        CConfigStore::DeleteInstance();
    }

    static CConfigStore* Store() { return CConfigStore::GetInstance(); }
    static CEventLogDb& Db() { return Store()->GetEventLogDb(); }

    int AddDevice(const char* name, const char* address, int port = 6036)
    {
        CDeviceRecord r;
        r.Clear();
        std::strncpy(r.DevName, name, sizeof r.DevName - 1);
        std::strncpy(r.Adress, address, sizeof r.Adress - 1);
        std::strncpy(r.UserName, "admin", sizeof r.UserName - 1);
        r.Port = port;
        r.OrgID = 0;
        r.DevType = 1;
        r.TotalChannel = 4;
        // A refused device is reported with its name, but the id is still returned and the test
        // goes on.
        const int id = Store()->AddDevice(r);
        EXPECT_GT(id, 0) << name;
        return id;
    }

    static void AddAlarm(int device, int channel, int type, int64_t t)
    {
        AlarmEventItem it;
        // Fields that a test does not name are zero in the row. The time is narrowed to 32 bits,
        // so t has to fit in an int32_t.
        std::memset(&it, 0, sizeof it);
        it.deviceId = device;
        it.channel = static_cast<uint8_t>(channel);
        it.alarmKind = static_cast<uint8_t>(type);
        it.time = static_cast<int32_t>(t);
        ASSERT_TRUE(Db().InsertAlarm(it));
    }

    static void AddOperatorRow(const QString& text, int64_t t)
    {
        AlarmEventItem head;
        std::memset(&head, 0, sizeof head);
        head.time = static_cast<int32_t>(t);
        OperatorLogEntry e;
        // The entry only points to head, which therefore has to live until InsertOperatorLog has
        // returned. Of the head, only the time is set here.
        e.item = &head;
        std::memset(e.description, 0, sizeof e.description);
        const QByteArray u = text.toUtf8();
        // The limit counts UTF-8 bytes, not characters, and the zeroed last byte ends a text that
        // fills the field.
        std::strncpy(e.description, u.constData(), sizeof e.description - 1);
        ASSERT_TRUE(Db().InsertOperatorLog(e));
    }

    CLogWidget* Page()
    {
        if (!m_page)
            m_page = std::make_unique<CLogWidget>();
        return m_page.get();
    }
    template <class W>
    W* Child(const char* name)
    {
        // Widgets are found by their object names in the form. A wrong name or type is reported
        // here by name, before the caller uses the pointer.
        W* w = Page()->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    CPortTable* Table() { return Child<CPortTable>("tableWidget"); }
    QComboBox* Combo(const char* name) { return Child<QComboBox>(name); }
    void SetWindow(int64_t start, int64_t end)
    {
        // The seconds are turned back into local time, so values made by At show the same clock
        // time in the two fields.
        Child<DefDateTimeEdit>("dteStartTime")->setDateTime(QDateTime::fromSecsSinceEpoch(start));
        Child<DefDateTimeEdit>("dteLastTime")->setDateTime(QDateTime::fromSecsSinceEpoch(end));
    }
    // Clicks Search and answers what it shows.
    QStringList Search() { return RunAnswering([this] { Child<QPushButton>("btnSearch")->click(); }); }
    // The table's cells after a paint (the table writes the numbers when drawn).
    QVector<QStringList> Rows()
    {
        Page()->grab();
        QVector<QStringList> out;
        CPortTable* t = Table();
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            // Missing cells become empty texts, so an index into the row is the column number.
            for (int c = 0; c < t->columnCount(); ++c)
                cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
            out.push_back(cells);
        }
        return out;
    }

    QTemporaryDir m_dir;
    // Declared before m_page and so destroyed after it, even if the page is still there when the
    // fixture goes.
    DeviceSignalHub m_hub;
    std::unique_ptr<CLogWidget> m_page;
};

}  // namespace logpage
