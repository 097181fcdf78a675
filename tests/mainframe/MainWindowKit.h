// Test kit of the main window: a skin folder whose title pictures have known sizes, settings
// and rights of our own, a scratch store, and the logic layer replaced by a recorder.
#pragma once

#include "BridgeTestKit.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSize>

#include <map>
#include <string>
#include <vector>

#include "core/InitLanguage.h"
#include "mainframe/ChildTabWidget.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/TabBars.h"
#include "mainframe/TitleArea.h"

namespace mainwintest {

using namespace bridgetest;

// The tab titles in the current language.
inline QString NewTab() { return TranslateText("Main.new Tab"); }
inline QString Live(int n) { return TranslateText("Main.Live View") + " " + QString::number(n); }

// Sizes of the title pictures, different from each other so a wrong picture shows.
inline const std::map<std::string, QSize>& TitleSizes()
{
    static const std::map<std::string, QSize> sizes = {
        {"addtab", {30, 28}}, {"tab_list", {20, 28}}, {"title", {120, 32}}, {"blank", {10, 32}},
        {"close", {24, 20}}, {"min", {22, 20}}, {"max", {26, 20}}, {"reinstate", {28, 20}},
        {"user", {30, 26}}, {"setting", {32, 26}}, {"cpu", {34, 24}}, {"cpu_red", {34, 24}},
        {"alarm_voice_on", {36, 22}}, {"alarm_voice_off", {36, 22}}, {"alarm_warning", {38, 22}},
    };
    return sizes;
}

inline void WritePicture(const QString& path, QSize size, QColor colour)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

// Everything the main window reads from outside, in a temporary folder.
class Stage
{
public:
    explicit Stage(int style = 2)
    {
        App();
        ResetContext();
        const QString skin = m_dir.path() + "/skin";
        QDir().mkpath(skin + "/TabImages");
        QDir().mkpath(skin + "/Newtab");
        QDir().mkpath(skin + "/Qss");
        int hue = 0;
        for (const auto& s : TitleSizes()) {
            const QString base = skin + "/TabImages/" + QString::fromStdString(s.first);
            WritePicture(base + ".png", s.second, QColor::fromHsv(hue, 200, 200));
            WritePicture(base + "_pass.png", s.second, QColor::fromHsv(hue, 100, 250));
            hue = (hue + 23) % 360;
        }
        for (const char* p : {"Home", "Monitor_normal", "playback_normal", "AlarmInfo_normal", "Map_normal"})
            WritePicture(skin + "/TabImages/" + p + ".png", QSize(50, 32), Qt::darkGreen);
        WriteText(skin + "/Qss/mystylesheet.qss", "/*main*/ QTabBar { border-image: url(.*?/x.png); }");
        WriteText(skin + "/Qss/newtabsheet.qss", "/*newtab*/ QTabBar { border-image: url(.*?/y.png); }");
        CAppContext* ctx = CAppContext::GetInstance();
        CClientSettings& s = ctx->m_Settings;
        m_saved = s;
        s.m_nStyle = style;
        s.m_strSkinPath = skin;
        s.m_strQssPath = skin + "/Qss";
        s.m_strOrgPath = m_store.Folder();
        s.m_nInit = 0;
        s.m_bRecoverPreview = false;
        s.m_bEventDialog = false;
        s.m_bStartRecordPlan = false;
        s.m_bMaxType = false;
        ctx->m_Skin.m_nTabHeight = 32;
        ctx->m_Skin.m_nTabTop = 2;
        ctx->m_Rights.m_strUserName = "admin";
        ctx->m_Rights.m_nMenuRight = 0xFFFF;
        ctx->m_Rights.m_ChannelRights.clear();
        ctx->m_Rights.m_ChannelRights.insert("admin", "admin");
        FatherTabWidget::SetLogicStarter([this](FatherTabWidget* w) {
            w->SetLogicSink([this](const Inner_Msg_t& m) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_sent.push_back(m);
            });
        });
        FatherTabWidget::SetQuestionAnswerer([this](const QString& text) {
            m_questions.push_back(text);
            return m_answer;
        });
    }
    ~Stage()
    {
        m_wnd.reset();
        RetirePages();
        FatherTabWidget::SetLogicStarter(nullptr);
        FatherTabWidget::SetQuestionAnswerer(nullptr);
        FatherTabWidget::SetRecordStopDeadline(15000);
        CAppContext::GetInstance()->m_Settings = m_saved;
        CAppContext::GetInstance()->m_Skin.m_TabPixmaps.clear();
    }

    // The pages the factory made for this stage stay out of the next stage's window: they are
    // hidden, kept for the life of the process and forgotten by the factory, which makes new
    // ones. (A page released by one window and shown in another carries its native video
    // windows along, and the offscreen platform can neither move nor destroy those once they
    // changed windows.)
    static void RetirePages()
    {
        CGuiCenter* gui = CGuiCenter::Existing();
        if (!gui)
            return;
        static std::vector<QWidget*>* retired = new std::vector<QWidget*>;
        for (int type : {TAB_LIVEVIEW, TAB_EVENT, TAB_PLAYBACK, TAB_EMAP, TAB_LOG, TAB_DEVICECFG, TAB_USERS,
                         TAB_DEVICES, TAB_TOURTASK, TAB_EVENTCFG, TAB_RECORDPLAN})
            for (int live = 0; live < (type == TAB_LIVEVIEW ? 4 : 1); ++live)
                if (QWidget* page = gui->FindPage(type, live)) {
                    page->hide();
                    // Nothing more reaches it (a polish request posted by its release included).
                    QCoreApplication::removePostedEvents(page);
                    for (QObject* child : page->findChildren<QObject*>())
                        QCoreApplication::removePostedEvents(child);
                    retired->push_back(page);
                }
        gui->ForgetPages();
    }

    static void WriteText(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    FatherTabWidget* Window()
    {
        if (!m_wnd) {
            m_wnd = std::make_unique<FatherTabWidget>(nullptr);
            m_wnd->resize(1024, 768);
        }
        return m_wnd.get();
    }
    // Closes the window as the program does: its pages are released and outlive it.
    void CloseWindow() { m_wnd.reset(); }

    std::vector<Inner_Msg_t> Sent(int cmd = -1)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<Inner_Msg_t> out;
        for (const Inner_Msg_t& m : m_sent)
            if (cmd < 0 || m.command == cmd)
                out.push_back(m);
        return out;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sent.clear();
    }

    QString SkinDir() const { return m_dir.path() + "/skin"; }
    QString OrgDir() const { return m_store.Folder(); }
    ScratchStore& Store() { return m_store; }

    int m_answer = 1;
    std::vector<QString> m_questions;

private:
    QTemporaryDir m_dir;
    ScratchStore m_store;
    CClientSettings m_saved;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::mutex m_lock;
    std::vector<Inner_Msg_t> m_sent;
};

// Titles of the main window's tabs, as their names.
inline QStringList TabNames(FatherTabWidget* w)
{
    QStringList out;
    for (int i = 0; i < w->count(); ++i)
        out << w->TabName(i);
    return out;
}

inline QStringList TabNames(ChildTabWidget* w)
{
    QStringList out;
    for (int i = 0; i < w->count(); ++i)
        out << w->TabName(i);
    return out;
}

}  // namespace mainwintest
