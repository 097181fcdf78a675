/*
 * Puts together the left strip and the two stacked views, then routes events between them and the
 * rest of the client. A double click in the device tree goes to the channel list, and sig_save
 * from either editor ends in slot_save, which asks about a restart and posts an operator-log
 * message. The Run button does not decide its own look: clicks and status changes both end in
 * slot_ChangeBackUpBtn, which reads the backup state from the application context. BuildForm has
 * to run before the texts, icons and connections are set, because it creates the widgets they use.
 */
#include "pages/plan/RecordPlanWidget.h"

#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/plan/ChannelWidget.h"
#include "pages/plan/RecordTimeWidget.h"
#include "widgets/IconButton.h"
#include "widgets/Information.h"
#include "widgets/LoginDeviceTree.h"

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

}  // namespace

// Only builds the message; slot_save posts it. The time comes in as a parameter, so the clock is
// not read here.
Inner_Msg_t MakeBackupEditLog(const QString& text, uint32_t now)
{
    Inner_Msg_t msg = Inner_Msg_t::Make(LogicCmd::NtfEventLog, MSG_NOTIFY);
    msg.SetWord(MsgOff::Channel, 0);
    msg.SetWord(MsgOff::Value, 10);
    msg.SetWord(MsgOff::DeviceId, 0);
    msg.SetUWord(MsgOff::W44, now);
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > MsgOff::TextSize - 1) {
        int len = MsgOff::TextSize - 1;
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx. While the
        // first byte to be dropped is one of these, the cut would split a character, so it moves
        // back to the lead byte. With a limit of 255 and a three-byte character at 254 to 256,
        // byte 255 is a continuation byte, len becomes 254 and the whole character goes. Reading
        // at len stays in range because the size is greater than len here.
        while (len > 0 && (static_cast<unsigned char>(utf8.at(len)) & 0xC0) == 0x80)
            --len;
        utf8.truncate(len);
    }
    msg.SetText(MsgOff::Text1, utf8.constData());
    return msg;
}

// Signals are connected last, so the set-up steps cannot reach the slots through them.
CRecordPlanWidget::CRecordPlanWidget(QWidget* parent) : QWidget(parent)
{
    const CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    QFile qss(settings.m_strQssPath + QStringLiteral("/RecordPlansheet.qss"));
    QString sheet;
    // QString::replace with two strings searches literally, not by pattern: ".*?" in the sheet is
    // a placeholder for the skin path. If the file cannot be opened, the sheet stays empty and the
    // page gets no style rules of its own.
    if (qss.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(qss.readAll()).replace(QStringLiteral(".*?"), settings.m_strSkinPath);
    setStyleSheet(sheet);

    BuildForm();
    btnChannelManagement->setText(Tr("RecordPlan.Channel Management"));
    btnRecordPlan->setText(Tr("RecordPlan.Record Plan"));
    btnChannelManagement->SetIconName(settings.m_strSkinPath + QStringLiteral("/RecordPlan/channelmgr.png"));
    btnRecordPlan->SetIconName(settings.m_strSkinPath + QStringLiteral("/RecordPlan/record_plan.png"));
    btnChannelManagement->setCheckable(true);
    btnRecordPlan->setCheckable(true);
    btnChannelManagement->setChecked(true);
    // setChecked does not emit clicked, so slot_tabclick does not run here and the visible view
    // has to be set to match the checked button.
    stackedWidget->setCurrentIndex(0);
    btnChannelManagement->setIconSize(QSize(26, 26));
    btnRecordPlan->setIconSize(QSize(26, 26));
    btnSave->setText(Tr("RecordPlan.Save"));
    // A QPushButton ignores setChecked until it is checkable, so this has to come before
    // slot_ChangeBackUpBtn shows the state.
    btnRun->setCheckable(true);

    slot_ChangeBackUpBtn();

    connect(btnRun, &QPushButton::clicked, this, &CRecordPlanWidget::slot_btnRunclick);
    connect(btnSave, &QPushButton::clicked, this, &CRecordPlanWidget::slot_btnSaveclick);
    connect(btnRecordPlan, &QPushButton::clicked, this, &CRecordPlanWidget::slot_tabclick);
    connect(btnChannelManagement, &QPushButton::clicked, this, &CRecordPlanWidget::slot_tabclick);
    connect(treeWidget, &CLoginDeviceTree::sig_ChannelDouble, this, &CRecordPlanWidget::slot_ChannelDouble);
    connect(TimeWidget, &CRecordTimeWidget::sig_save, this, &CRecordPlanWidget::slot_save);
    connect(ChannelWidget, &CChannelWidget::sig_save, this, &CRecordPlanWidget::slot_save);
    // Both links need the main window to exist when the page is constructed, because they are not
    // tried again later.
    if (FatherTabWidget* wnd = FatherTabWidget::MainWindow()) {
        connect(this, &CRecordPlanWidget::sig_SendBackUpProgressInfo, wnd, &FatherTabWidget::slot_SendBackUpProgress);
        connect(wnd, &FatherTabWidget::sig_BackStatusChange, this, &CRecordPlanWidget::slot_ChangeBackUpBtn);
    }
}

// Creates the widget tree only; the constructor adds texts, icons and state. The order in which
// the two views are added to stackedWidget fixes their indexes, 0 for the channels and 1 for the
// weekly plan, and slot_tabclick relies on them.
void CRecordPlanWidget::BuildForm()
{
    setObjectName(QStringLiteral("CRecordPlanWidget"));
    resize(783, 544);
    auto* horizontalLayout_2 = new QHBoxLayout(this);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    auto* centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    horizontalLayout_2->addWidget(centralWidget);
    auto* horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);

    TabWidget = new QWidget(centralWidget);
    TabWidget->setObjectName(QStringLiteral("TabWidget"));
    TabWidget->setMinimumWidth(180);
    auto* verticalLayout = new QVBoxLayout(TabWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(TabWidget);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setMinimumHeight(45);
    auto* horizontalLayout_5 = new QHBoxLayout(frame);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(6);
    horizontalLayout_5->setContentsMargins(11, 11, 11, 11);
    labRun = new QLabel(frame);
    labRun->setObjectName(QStringLiteral("labRun"));
    btnRun = new QPushButton(frame);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnRun->setFixedSize(36, 18);
    horizontalLayout_5->addWidget(labRun);
    horizontalLayout_5->addWidget(btnRun);
    verticalLayout->addWidget(frame);
    btnChannelManagement = new CIconButton(TabWidget);
    btnChannelManagement->setObjectName(QStringLiteral("btnChannelManagement"));
    btnChannelManagement->setMinimumHeight(45);
    verticalLayout->addWidget(btnChannelManagement);
    btnRecordPlan = new CIconButton(TabWidget);
    btnRecordPlan->setObjectName(QStringLiteral("btnRecordPlan"));
    btnRecordPlan->setMinimumHeight(45);
    verticalLayout->addWidget(btnRecordPlan);
    // The expanding spacer takes the spare height, so the switch and the two tab buttons stay
    // together at the top.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addWidget(TabWidget);

    stackedWidget = new QStackedWidget(centralWidget);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    // Made without a parent because stackedWidget takes ownership in addWidget below; the same
    // holds for page_2.
    page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* horizontalLayout_3 = new QHBoxLayout(page);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setContentsMargins(9, 9, 9, 9);
    treeWidget = new CLoginDeviceTree(page, 0);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->setFixedWidth(210);
    horizontalLayout_3->addWidget(treeWidget);
    auto* widget_3 = new QWidget(page);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    widget_3->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* verticalLayout_2 = new QVBoxLayout(widget_3);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    ChannelWidget = new CChannelWidget(widget_3);
    ChannelWidget->setObjectName(QStringLiteral("ChannelWidget"));
    ChannelWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_2->addWidget(ChannelWidget);
    // Has no parent until addLayout puts it under verticalLayout_2. The stretching spacer in front
    // keeps btnSave at the right edge.
    auto* horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnSave = new QPushButton(widget_3);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setMinimumSize(75, 23);
    horizontalLayout_4->addWidget(btnSave);
    verticalLayout_2->addLayout(horizontalLayout_4);
    horizontalLayout_3->addWidget(widget_3);
    stackedWidget->addWidget(page);

    page_2 = new QWidget;
    page_2->setObjectName(QStringLiteral("page_2"));
    auto* verticalLayout_3 = new QVBoxLayout(page_2);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(11, 11, 11, 11);
    TimeWidget = new CRecordTimeWidget(page_2);
    TimeWidget->setObjectName(QStringLiteral("TimeWidget"));
    verticalLayout_3->addWidget(TimeWidget);
    stackedWidget->addWidget(page_2);
    horizontalLayout->addWidget(stackedWidget);
}

void CRecordPlanWidget::slot_tabclick()
{
    // sender() is set only while the slot runs from a signal. On a direct call it is null, so both
    // buttons end unchecked and the visible view stays as it was.
    QObject* from = sender();
    // A checkable button flips itself before clicked is emitted, so a second click on the current
    // tab would leave it unchecked. Clearing both and checking the clicked one again keeps exactly
    // one tab marked.
    btnChannelManagement->setChecked(false);
    btnRecordPlan->setChecked(false);
    if (from == btnChannelManagement) {
        btnChannelManagement->setChecked(true);
        stackedWidget->setCurrentIndex(0);
    } else if (from == btnRecordPlan) {
        btnRecordPlan->setChecked(true);
        stackedWidget->setCurrentIndex(1);
    }
}

void CRecordPlanWidget::slot_ChannelDouble(int deviceId, int channel)
{
    ChannelWidget->InsertChannel(deviceId, channel);
}

// The return value is not needed here, because slot_save is driven by the sig_save of
// ChannelWidget.
void CRecordPlanWidget::slot_btnSaveclick()
{
    (void)ChannelWidget->SaveChannels();
}

// The answer decides only whether the restart signal goes out; the log message is posted after
// either answer.
void CRecordPlanWidget::slot_save()
{
    CInformation box(nullptr);
    box.SetText(Tr("RecordPlan.Restart the backup progress to use the configure?"));
    box.ShowCancel();
    if (box.exec() == 1)
        emit sig_SendBackUpProgressInfo(4);
    // The clock is read after the box has closed, so the logged time is that of the answer, not of
    // the save.
    const Inner_Msg_t log = MakeBackupEditLog(Tr("RecordPlan.Edit backup configure!"),
                                              static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch()));
    CAppContext::GetInstance()->PostMailboxMsg(log);
}

// The click has already flipped the button, but the action is chosen from the backup state: 0
// starts, 2 pauses, 1 and 3 resume, and another value does nothing.
void CRecordPlanWidget::slot_btnRunclick()
{
    FatherTabWidget* wnd = FatherTabWidget::MainWindow();
    const int state = CAppContext::GetInstance()->m_UiState.m_nBackupState;
    if (wnd) {
        switch (state) {
        case 0: wnd->StartBackUp(true); break;
        case 2: wnd->PauseBackUp(); break;
        case 1:
        case 3: wnd->ResumeBackUp(); break;
        default: break;
        }
    }
    // Without a main window nothing changed; the display still shows the state, not the click.
    slot_ChangeBackUpBtn();
}

// Only state 2 counts as running, so 0, 1 and 3 share the Stop text. setChecked does not emit
// clicked, so this refresh cannot trigger slot_btnRunclick.
void CRecordPlanWidget::slot_ChangeBackUpBtn()
{
    const bool running = CAppContext::GetInstance()->m_UiState.m_nBackupState == 2;
    btnRun->setChecked(running);
    labRun->setText(running ? Tr("RecordPlan.Running") : Tr("RecordPlan.Stop"));
}
