#pragma once
// A scratch stage for the tour page, its tiles and the task editor: the skin of the built
// stage, a store in a temporary folder with two devices and a MonitorScheme.xml of our own,
// and a driver that answers the modal dialogs an action opens.

#include "BridgeTestKit.h"
#include "../widgets/WidgetTestSkin.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>

#include "core/InitLanguage.h"
#include "pages/plan/TaskEditDialog.h"
#include "store/XMLMonitorScheme.h"
#include "vistrel/Vistrel.h"
#include "widgets/Information.h"
#include "widgets/LoginDeviceTree.h"

namespace tourtest {

using bridgetest::App;
using bridgetest::PumpUntil;

// Plans 1 "Lobby" (tasks "Doors" 4 windows and "Hall" 1 window) and 2 "Yard" (no task).
inline const char* kScheme =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<MonitorScheme><Plans idCreator=\"2\">"
    "<Plan idPlan=\"1\" name=\"Lobby\">"
    "<Task id=\"1\" name=\"Doors\" windows=\"4\" time=\"30\"><Window wndNO=\"1\">"
    "<Channel id=\"%1\" no=\"0\" subStream=\"2\" timeSpan=\"10\" presetPos=\"0\"/></Window></Task>"
    "<Task id=\"2\" name=\"Hall\" windows=\"1\" time=\"20\"/>"
    "</Plan><Plan idPlan=\"2\" name=\"Yard\"/></Plans><Projects/></MonitorScheme>\n";

class Stage
{
public:
    Stage()
    {
        App();
        UseSkin(kWhiteSkin);
        CAppContext::GetInstance()->LoadSkinImages();
        CAppContext::GetInstance()->m_UiState.m_nTourRunning = 0;
        CAppContext::GetInstance()->m_UiState.m_nRunningTourPlan = -1;
        m_store = std::make_unique<bridgetest::ScratchStore>();
        gate = m_store->AddDevice("Gate", "10.0.0.5");
        yard = m_store->AddDevice("Yard", "10.0.0.6");
        WriteScheme(QString::fromLatin1(kScheme).arg(gate));
    }
    ~Stage()
    {
        CAppContext::GetInstance()->m_UiState.m_nTourRunning = 0;
        CAppContext::GetInstance()->m_UiState.m_nRunningTourPlan = -1;
    }

    void WriteScheme(const QString& text)
    {
        QFile f(SchemePath());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        EXPECT_EQ(Scheme().Load(SchemePath().toUtf8().constData()), 0);
    }
    QString SchemePath() const { return m_store->Folder() + "/MonitorScheme.xml"; }
    QByteArray SchemeFile() const
    {
        QFile f(SchemePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The saved file read back into a scheme of its own.
    std::unique_ptr<XMLMonitorScheme> Saved() const
    {
        auto s = std::make_unique<XMLMonitorScheme>();
        EXPECT_EQ(s->Load(SchemePath().toUtf8().constData()), 0);
        return s;
    }
    static XMLMonitorScheme& Scheme() { return CConfigStore::GetInstance()->GetMonitorScheme(); }
    static void SetRunning(int planId)
    {
        CAppContext::GetInstance()->m_UiState.m_nTourRunning = planId >= 0 ? 1 : 0;
        CAppContext::GetInstance()->m_UiState.m_nRunningTourPlan = planId;
    }

    int gate = 0;
    int yard = 0;

private:
    std::unique_ptr<bridgetest::ScratchStore> m_store;
};

// A device-tree item as the login tree makes it: kind under role 35, channel index under 33,
// device id under 34.
inline std::unique_ptr<QTreeWidgetItem> TreeItem(int kind, int devId, int channel)
{
    auto item = std::make_unique<QTreeWidgetItem>();
    item->setData(0, CLoginDeviceTree::kKindRole, kind);
    item->setData(0, CLoginDeviceTree::kDeviceRole, devId);
    item->setData(0, CLoginDeviceTree::kIdRole, channel);
    return item;
}

// Answers the modal dialogs that open while an action runs: the task editor gets the edit
// given (once per opening) and is then closed with OK or Cancel; message boxes have their text
// recorded and are answered OK, or Cancel when a question is to be refused.
class ModalDriver
{
public:
    ModalDriver()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
        m_timer.start();
    }
    std::function<void(CTaskEditDialog*)> edit;
    bool acceptEditor = true;
    bool refuseQuestions = false;
    QStringList texts;
    int editorRuns = 0;

private:
    // Buttons are pressed from the event loop, not from this timer's own call: a box that the
    // press opens runs a nested loop in which this timer must fire again.
    static void Press(QPushButton* b) { QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection); }
    void Step()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* box = qobject_cast<CInformation*>(modal)) {
            if (box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("labtext")))
                texts << label->text();
            auto* cancel = box->findChild<QPushButton*>(QStringLiteral("btnCancel"));
            auto* ok = box->findChild<QPushButton*>(QStringLiteral("btnOk"));
            if (refuseQuestions && cancel && !cancel->isHidden())
                Press(cancel);
            else if (ok)
                Press(ok);
            return;
        }
        if (auto* dlg = qobject_cast<CTaskEditDialog*>(modal)) {
            if (m_pressed)
                return;   // once per opening: a refused OK leaves it to the test
            m_pressed = true;
            ++editorRuns;
            if (edit)
                edit(dlg);
            QObject::connect(dlg, &QDialog::finished, &m_timer, [this] { m_pressed = false; });
            Press(acceptEditor ? dlg->OkButton() : dlg->CancelButton());
        }
    }
    QTimer m_timer;
    bool m_pressed = false;
};

// The operator picks a window count on the tour grid's bar.
inline bool PickSplit(CVistrel* grid, int count)
{
    for (QObject* o : grid->findChildren<QObject*>()) {
        if (o->metaObject()->indexOfSignal("changePageNum(int)") >= 0)
            return QMetaObject::invokeMethod(o, "changePageNum", Q_ARG(int, count));
    }
    return false;
}

// A channel dropped from the tree onto a window of the editor's grid.
inline void Drop(CTaskEditDialog& dlg, int devId, int channel, int wnd, int kind = CLoginDeviceTree::KindChannel)
{
    auto item = TreeItem(kind, devId, channel);
    emit dlg.Grid()->sig_DragEvent(item.get(), wnd);
}

}  // namespace tourtest
