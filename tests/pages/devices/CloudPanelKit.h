#pragma once
// Kit of the cloud panel tests: a language chosen from the stage (or a sparse file of the test's
// own), an Organization folder with its own Config.ini, and a bridge-only main window whose
// logic sink keeps what the panels send.

#include "BridgeTestKit.h"
#include "MessageAnswer.h"
#include "WidgetTestSkin.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include <mutex>
#include <vector>

#include "core/InitLanguage.h"
#include "TestPaths.h"

namespace cloudtest {

// Selects a language: "English" or "Chinese" from the stage, or a file holding only `lines`.
inline void UseLanguage(const QString& name, const QByteArray& lines = QByteArray())
{
    static QTemporaryDir dir;
    QString bin = testpaths::QStage("/bin");
    if (!lines.isNull()) {
        QDir().mkpath(dir.filePath("bin"));
        QDir().mkpath(dir.filePath("Language"));
        QFile f(dir.filePath("Language/" + name + ".ini"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Info]\nLanguage=" + name.toUtf8() + "\n\n[String]\n" + lines);
        f.close();
        bin = dir.filePath("bin");
    }
    QFile c(dir.filePath("lang.ini"));
    EXPECT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("[System]\nLanguage=" + name.toUtf8() + "\n");
    c.close();
    CInitLanguage::GetInstance()->Init(bin);
    EXPECT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(c.fileName()));
}

// Drops the selected language, so texts show their keys again, as in a process that never chose
// one: the tests of other files in the same program expect that.
inline void ForgetLanguage()
{
    static QTemporaryDir none;
    CInitLanguage::GetInstance()->Init(none.filePath(QStringLiteral("bin")));
}

// A main window (bridge only) that keeps every message sent, with its own Organization folder.
class PanelWorld
{
public:
    PanelWorld()
    {
        bridgetest::App();
        bridgetest::ResetContext();
        UseSkin(kWhiteSkin);
        UseLanguage(QStringLiteral("English"));
        CAppContext::GetInstance()->m_Settings.m_strOrgPath = m_org.path();
        m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
        m_wnd->SetLogicSink([this](const Inner_Msg_t& m) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_sent.push_back(m);
        });
    }
    ~PanelWorld()
    {
        DropWindow();
        bridgetest::ResetContext();
        ForgetLanguage();
    }
    void DropWindow()
    {
        if (m_wnd)
            m_wnd->StopLogicMsgPump();
        m_wnd.reset();
    }
    FatherTabWidget* Window() const { return m_wnd.get(); }
    QString ConfigFile() const { return m_org.filePath(QStringLiteral("Config.ini")); }
    std::vector<Inner_Msg_t> Sent()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sent;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sent.clear();
    }

private:
    QTemporaryDir m_org;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::mutex m_lock;
    std::vector<Inner_Msg_t> m_sent;
};

// The text field of a message at an offset, exactly as its 256 bytes hold it.
inline QByteArray Field(const Inner_Msg_t& m, int off)
{
    return QByteArray(reinterpret_cast<const char*>(&m) + off, MsgOff::TextSize);
}

// The 256 bytes a field should hold for a text.
inline QByteArray Filled(const QString& text)
{
    QByteArray b = text.toUtf8();
    b.append(QByteArray(MsgOff::TextSize - b.size(), '\0'));
    return b;
}

}  // namespace cloudtest

namespace cloudtest {

// Runs an action, then lets queued calls arrive for `settleMs`; every message box shown meanwhile
// is read and closed with OK. Returns the texts in order.
inline QStringList Boxes(const std::function<void()>& action, int settleMs = 150)
{
    QStringList shown;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("labtext"));
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("btnOk"));
        if (label && ok) {
            shown << label->text();
            ok->click();
        }
    });
    closer.start();
    action();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < settleMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    closer.stop();
    return shown;
}

}  // namespace cloudtest
