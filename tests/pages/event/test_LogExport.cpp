// Log page export: the file holds one "loginfo" per shown row with one attribute per column,
// values escaped and names a reader accepts; a cancelled dialog, a path that cannot be written
// and a search or log-type switch while a slow export runs.

#include "LogPageFixture.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <tinyxml2.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace logpage {
namespace {

// Exports the Log page's table through its Backup button and compares the file, read back with
// tinyxml2 and checked by xmllint, with the rows on screen. The fixture replaces the save dialog
// by a function that returns m_answer and catches the file links the page opens, so a test sets
// m_answer first, then calls Backup and looks at the boxes shown, the links and the file. The last
// tests call the naming and writing functions directly, without a page. UrlCatcher is a QObject
// declared in a source file, which is why the moc output is included at the end.
const auto* g_logExportEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// Receives what the page asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    // Has to be a slot, because QDesktopServices calls the handler by its name.
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

// One entry per child of the root. The first pair of each is "#name" with the element's own name,
// so the attribute of column i sits at index i + 1. ok stays false if the file can't be parsed or
// has no root.
struct ReadBack
{
    bool ok = false;
    std::string declaration;
    std::string root;
    std::vector<std::vector<std::pair<std::string, std::string>>> elements;
};

ReadBack ReadExport(const QString& path)
{
    ReadBack out;
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.toUtf8().constData()) != tinyxml2::XML_SUCCESS)
        return out;
    // A file that starts with anything but a declaration leaves the text empty instead of failing
    // the read.
    if (const tinyxml2::XMLDeclaration* d = doc.FirstChild() ? doc.FirstChild()->ToDeclaration() : nullptr)
        out.declaration = d->Value();
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root)
        return out;
    out.root = root->Name();
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        std::vector<std::pair<std::string, std::string>> attrs;
        attrs.emplace_back("#name", e->Name());
        // Pairs in file order, not a map, so the column order can be checked and a repeated name
        // would not swallow a value.
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
            attrs.emplace_back(a->Name(), a->Value());
        out.elements.push_back(attrs);
    }
    out.ok = true;
    return out;
}

// Returns xmllint's exit code, 0 for a well-formed file, or -1 if the program could not start or
// did not end within 30 seconds; err is then left untouched.
int Xmllint(const QString& path, QString* err)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!p.waitForFinished(30000))
        return -1;
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

class LogExport : public LogPageTest
{
protected:
    void SetUp() override
    {
        LogPageTest::SetUp();
        // The user's data folder, where the dialog starts, is the test's own.
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
        // Stands in for the save dialog: keeps the caption, start path and filter for the checks
        // and returns m_answer, where an empty string means cancelled.
        CLogWidget::SetSaveFileAsker([this](QWidget*, const QString& caption, const QString& start, const QString& filter) {
            m_caption = caption;
            m_start = start;
            m_filter = filter;
            return m_answer;
        });
    }
    void TearDown() override
    {
        // The handler points to a member of this fixture, so it must be unset before the fixture
        // is destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // A null value means the variable was not set at all, so it is removed again rather than
        // set to an empty text.
        if (m_oldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_oldData);
        LogPageTest::TearDown();
    }
    QTemporaryDir m_data;
    QByteArray m_oldData;
    QString m_start;
    // Clicks Backup and answers every box until one of the export's results has shown.
    QStringList Backup(bool openFile = false)
    {
        return RunAnswering(
            [this] {
                Child<QPushButton>("btnBackup")->click();
                // The page disables the button while an export runs, so its return to enabled
                // marks the end.
                EXPECT_TRUE(QTest::qWaitFor([this] { return Child<QPushButton>("btnBackup")->isEnabled(); }, 30000))
                    << "the export ends";
                // Keeps the event loop running a little longer, so that a result box has time to
                // appear and be answered.
                QTest::qWait(50);
            },
            openFile);
    }

    UrlCatcher m_urls;
    QString m_answer;
    QString m_caption, m_filter;
};

TEST_F(LogExport, OperatorAndAlarmExportsHoldTheShownRows)
{
    // The device name and the first operator text hold the characters XML must escape, in an
    // attribute of each log type.
    const int cam = AddDevice("Cam <\"A\"> & B", "10.0.0.1");
    const int64_t t = At(2024, 5, 10, 8, 0, 0);
    AddOperatorRow("a <b> & \"c\" 'd'", t);
    AddOperatorRow("plain", t + 1);
    AddAlarm(cam, 0, 1, t);
    AddAlarm(cam, 2, 3, t + 1);
    AddAlarm(cam, 1, 5, t + 2);

    struct Case
    {
        int logType;
        size_t rows;
        size_t attributes;
    };
    // Log type 0 is the operator log with two rows of three columns, type 1 the alarm log with
    // three rows of five.
    for (const Case& c : {Case{0, 2, 3}, Case{1, 3, 5}}) {
        SCOPED_TRACE(c.logType);
        Combo("cmbLogType")->setCurrentIndex(c.logType);
        Search();
        const QVector<QStringList> shown = Rows();
        ASSERT_EQ(c.rows, size_t(shown.size()));
        // Each log type writes to its own file, so the second pass can't succeed on the file of
        // the first.
        m_answer = m_dir.filePath(QStringLiteral("export%1.xml").arg(c.logType));
        EXPECT_EQ(QStringList{T("Log.The file has been exported. Is it open now?")}, Backup(true));
        EXPECT_EQ(T("Log.Save"), m_caption);
        EXPECT_EQ("XML files(*.xml)", m_filter);
        // The dialog starts on a named XML file in an existing folder of the user's data.
        EXPECT_TRUE(m_start.startsWith(m_data.path())) << m_start.toStdString();
        EXPECT_TRUE(m_start.endsWith(QLatin1String("/Log.xml"))) << m_start.toStdString();
        EXPECT_TRUE(QFileInfo(QFileInfo(m_start).absolutePath()).isDir()) << m_start.toStdString();
        ASSERT_FALSE(m_urls.urls.isEmpty());
        // Taking the link out of the list leaves it empty, so the next pass has to deliver its
        // own.
        EXPECT_EQ(QUrl::fromLocalFile(m_answer), m_urls.urls.takeLast());

        QString err;
        EXPECT_EQ(0, Xmllint(m_answer, &err)) << err.toStdString();
        const ReadBack back = ReadExport(m_answer);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ("xml version=\"1.0\" encoding=\"UTF-8\"", back.declaration);
        EXPECT_EQ("Loginfo", back.root);
        ASSERT_EQ(c.rows, back.elements.size());
        for (size_t r = 0; r < back.elements.size(); ++r) {
            const auto& e = back.elements[r];
            // One more than the columns, for the "#name" pair.
            ASSERT_EQ(c.attributes + 1, e.size());
            EXPECT_EQ("loginfo", e[0].second);
            for (size_t a = 0; a < c.attributes; ++a) {
                const QString header = Table()->horizontalHeaderItem(int(a))->text();
                // The expected name comes from the same function the export is expected to use, so
                // this checks the match with the header; the names themselves are pinned by the
                // LogExportNames tests.
                EXPECT_EQ(LogExportAttributeName(header).toStdString(), e[a + 1].first);
                EXPECT_EQ(shown[int(r)][int(a)].toStdString(), e[a + 1].second) << r << " " << a;
            }
        }
    }
    // The escaped text came back whole; names with blanks were made valid.
    EXPECT_EQ("Device_Name", LogExportAttributeName(T("Log.Device Name")).toStdString());
}

TEST_F(LogExport, CancelledDialogAndUnwritablePathAreReported)
{
    AddOperatorRow("login", At(2024, 5, 10, 8, 0, 0));
    Search();
    ASSERT_EQ(1, Table()->rowCount());

    // An empty answer is what the page gets from a cancelled dialog.
    m_answer.clear();
    EXPECT_EQ(QStringList{T("Log.file name is empty!")}, Backup());
    EXPECT_TRUE(Child<QPushButton>("btnBackup")->isEnabled());

    // A folder stands where the file should go: reported, and the folder is left as it was.
    m_answer = m_dir.filePath("taken.xml");
    // The folder inside makes a lost or replaced target visible: if the export cleared the path to
    // write its file, "inside" would be gone.
    ASSERT_TRUE(QDir().mkpath(m_answer + "/inside"));
    EXPECT_EQ(QStringList{T("Log.Failed to export the file!")}, Backup());
    EXPECT_TRUE(QFileInfo(m_answer + "/inside").isDir());
    // Neither the cancelled nor the failed export may open anything.
    EXPECT_TRUE(m_urls.urls.isEmpty());

    // So is a path whose folder does not exist.
    m_answer = m_dir.filePath("nofolder/x.xml");
    EXPECT_EQ(QStringList{T("Log.Failed to export the file!")}, Backup());
}

TEST_F(LogExport, SearchAndSwitchDuringASlowExportLeaveTheFileWithTheRowsShownAtBackup)
{
    const int cam = AddDevice("Cam", "10.0.0.1");
    const int64_t t = At(2024, 5, 10, 8, 0, 0);
    for (int i = 0; i < 30; ++i)
        AddOperatorRow(QStringLiteral("step %1").arg(i), t + i);
    for (int i = 0; i < 30; ++i)
        AddAlarm(cam, i % 4, 1, t + i);
    Search();
    // The rows as they stand at the click are what the file must hold, whatever the page shows
    // later.
    const QVector<QStringList> atBackup = Rows();
    ASSERT_EQ(30, atBackup.size());

    // A writer that waits until the test lets it go.
    std::mutex lock;
    std::condition_variable cv;
    bool go = false;
    // Atomic, because the writer sets it on its own thread while the test polls it. The writer
    // can't run on the test's thread: it would wait inside the click for a go that is only given
    // afterwards.
    std::atomic<bool> entered{false};
    SetLogExportWriter([&](const LogExportTable& table, const QString& path) {
        entered = true;
        std::unique_lock<std::mutex> g(lock);
        // The condition is checked before waiting, so a go given early is not missed.
        cv.wait(g, [&] { return go; });
        return WriteLogExportFile(table, path);
    });
    m_answer = m_dir.filePath("slow.xml");

    const QStringList shown = RunAnswering([&] {
        Child<QPushButton>("btnBackup")->click();
        // Nothing is changed on the page until the writer has really started; otherwise the search
        // could come before the export.
        ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }, 30000));
        EXPECT_FALSE(Child<QPushButton>("btnBackup")->isEnabled());
        // The operator goes on working while the file is written.
        SetWindow(t + 10, t + 20);
        Child<QPushButton>("btnSearch")->click();
        // The table now changes to the other log type, with other columns, and back, all while the
        // writer is held.
        Combo("cmbLogType")->setCurrentIndex(1);
        Child<QPushButton>("btnSearch")->click();
        Combo("cmbLogType")->setCurrentIndex(0);
        {
            // The inner block releases the lock before the notify, so the woken writer can take it
            // at once.
            std::lock_guard<std::mutex> g(lock);
            go = true;
        }
        cv.notify_all();
        EXPECT_TRUE(QTest::qWaitFor([this] { return Child<QPushButton>("btnBackup")->isEnabled(); }, 30000))
                    << "the export ends";
        QTest::qWait(50);
    }, false);
    EXPECT_EQ(QStringList{T("Log.The file has been exported. Is it open now?")}, shown);
    EXPECT_TRUE(m_urls.urls.isEmpty());   // Cancel opens nothing

    const ReadBack back = ReadExport(m_answer);
    ASSERT_TRUE(back.ok);
    // The narrower search covers only steps 10 to 20, so a file made from the later table would
    // hold fewer than 30 rows.
    ASSERT_EQ(30u, back.elements.size());
    for (int r = 0; r < 30; ++r) {
        // "#name" plus the three operator columns; a row of the alarm log would give six.
        ASSERT_EQ(4u, back.elements[size_t(r)].size());
        EXPECT_EQ(atBackup[r][0].toStdString(), back.elements[size_t(r)][1].second);
        EXPECT_EQ(atBackup[r][2].toStdString(), back.elements[size_t(r)][3].second);
    }
}

TEST(LogExportNames, HeaderTextsBecomeValidAttributeNames)
{
    // Each character not allowed in a name becomes one underscore, so "Event<Type>" gives
    // "Event_Type_". A digit or dot is allowed but not in first place, so it gets an underscore in
    // front. A colon is replaced too, as XML uses it for namespace prefixes, and an empty header
    // still gives a usable name.
    const std::pair<const char*, const char*> cases[] = {
        {"No.", "No."},
        {"Time", "Time"},
        {"Device Name", "Device_Name"},
        {"Event<Type>", "Event_Type_"},
        {"1st", "_1st"},
        {".hidden", "_.hidden"},
        {"", "_"},
        {"a:b", "a_b"},
        {"Log.No.", "Log.No."},
        {"\xE6\x97\xB6\xE9\x97\xB4", "\xE6\x97\xB6\xE9\x97\xB4"},   // CJK letters are name characters
        {"\xE9\x80\x9A\xE9\x81\x93\xE5\x8F\xB7 No", "\xE9\x80\x9A\xE9\x81\x93\xE5\x8F\xB7_No"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(QString::fromUtf8(out), LogExportAttributeName(QString::fromUtf8(in))) << in;
}

TEST(LogExportNames, HeadersThatReadAlikeStillGiveOneAttributeEach)
{
    QTemporaryDir dir;
    LogExportTable table;
    // The first two headers turn into the same name and the third repeats the first, so all three
    // columns compete for "Device_Name".
    table.headers = QStringList{"Device Name", "Device_Name", "Device Name"};
    table.rows.push_back({"a", "b", "c"});
    const QString path = dir.filePath("same.xml");
    ASSERT_EQ(kLogExportWritten, WriteLogExportFile(table, path));
    const ReadBack back = ReadExport(path);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(1u, back.elements.size());
    ASSERT_EQ(4u, back.elements[0].size());
    // Only the values and their order are checked, not how the names are told apart.
    EXPECT_EQ("a", back.elements[0][1].second);
    EXPECT_EQ("b", back.elements[0][2].second);
    EXPECT_EQ("c", back.elements[0][3].second);
    QString err;
    // XML forbids two attributes of the same name on one element, so a clean exit here shows that
    // the three names differ.
    EXPECT_EQ(0, Xmllint(path, &err)) << err.toStdString();
}

}  // namespace
}  // namespace logpage

#include "test_LogExport.moc"
