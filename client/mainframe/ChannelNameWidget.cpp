/*
 * Lets the user read, edit and send back a device's channel names. QueryChannelName sends the
 * request and waits in a local event loop; onGetChannelName ends that wait and passes a good reply
 * to FillNames. m_names holds the names of all channels, while the sixteen edits are only a window
 * on slots 0 to 15 or 16 to 31, as m_bFirstPage tells. Edits must therefore go back through
 * StoreEdit before the page changes or the names are sent. OK stays disabled until a read has
 * succeeded.
 */
#include "mainframe/ChannelNameWidget.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "core/InitLanguage.h"
#include "mainframe/ConfigureHandle.h"

void Ui_CChannelNameWidget::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CChannelNameWidget"));
    dialog->resize(381, 393);
    widget = new QWidget(dialog);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(0, 10, 370, 361);
    gridLayout = new QGridLayout(widget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(11, 11, 11, 11);
    for (int k = 0; k < 16; ++k) {
        // The first pair has no suffix, the others count from 2. For k = 5 the names are label_6
        // and lineEdit_6, placed in row 2 with the label in column 3 and the edit in column 4.
        const QString suffix = k == 0 ? QString() : QStringLiteral("_%1").arg(k + 1);
        labels[k] = new QLabel(widget);
        labels[k]->setObjectName(QStringLiteral("label") + suffix);
        labels[k]->setText(QString::number(k + 1));
        edits[k] = new QLineEdit(widget);
        edits[k]->setObjectName(QStringLiteral("lineEdit") + suffix);
        edits[k]->setMaxLength(32);
        const int row = k / 2;
        const int col = (k % 2 == 0) ? 0 : 3;
        gridLayout->addWidget(labels[k], row, col, 1, 1);
        gridLayout->addWidget(edits[k], row, col + 1, 1, 1);
    }
    m_btnPre = new QToolButton(widget);
    m_btnPre->setObjectName(QStringLiteral("m_btnPre"));
    m_btnPre->setText(QStringLiteral("<"));
    gridLayout->addWidget(m_btnPre, 8, 2, 1, 1);
    m_btnNext = new QToolButton(widget);
    m_btnNext->setObjectName(QStringLiteral("m_btnNext"));
    m_btnNext->setText(QStringLiteral(">"));
    gridLayout->addWidget(m_btnNext, 8, 3, 1, 1);
    m_btnOK = new QPushButton(widget);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnOK->setText(QCoreApplication::translate("CChannelNameWidget", "OK"));
    gridLayout->addWidget(m_btnOK, 9, 1, 1, 1);
    m_btnCancel = new QPushButton(widget);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    m_btnCancel->setText(QCoreApplication::translate("CChannelNameWidget", "Cancel"));
    gridLayout->addWidget(m_btnCancel, 9, 4, 1, 1);
    dialog->setWindowTitle(QCoreApplication::translate("CChannelNameWidget", "CChannelNameWidget"));
}

CChannelNameWidget::CChannelNameWidget(QWidget* parent)
    : CTitleDialog(parent, true)
    , ui(new Ui_CChannelNameWidget)
{
    std::memset(&m_names, 0, sizeof m_names);
    ui->setupUi(this);
    // setupUi placed this widget at a fixed position on the dialog; from here the content layout
    // decides its position and size.
    m_contentLayout->addWidget(ui->widget);
    // The title is the text of the device menu entry that opens the dialog.
    SetTitle(TranslateText(QStringLiteral("LiveView.Channel Name")));
    m_bFirstPage = true;
    connect(ui->m_btnOK, SIGNAL(clicked()), this, SLOT(slot_onOkClick()));
    connect(ui->m_btnCancel, SIGNAL(clicked()), this, SLOT(slot_onCancelClick()));
    connect(ui->m_btnPre, SIGNAL(clicked()), this, SLOT(slot_onPrevious()));
    connect(ui->m_btnNext, SIGNAL(clicked()), this, SLOT(slot_onNextPage()));
    for (int k = 0; k < 16; ++k) {
        m_labels[k] = ui->labels[k];
        m_edits[k] = ui->edits[k];
    }
    // Nothing may be sent before this device's names were read.
    ui->m_btnOK->setEnabled(false);
}

CChannelNameWidget::~CChannelNameWidget()
{
    // Frees only the struct of pointers; the widgets themselves are deleted by their Qt parents.
    delete ui;
}

void CChannelNameWidget::QueryChannelName(long devId, int channelCount)
{
    m_nChannelCount = channelCount;
    m_lDevId = devId;
    // The device's fields while its names are read; they are filled when the reply comes.
    for (int k = 0; k < 16; ++k) {
        m_labels[k]->setVisible(k < channelCount);
        m_edits[k]->setVisible(k < channelCount);
    }
    FitHeight();
    // The previous device's names must never go to this one.
    std::memset(&m_names, 0, sizeof m_names);
    ui->m_btnOK->setEnabled(false);
    // Must be set before the request goes out: a handler may answer inside GetChannelName, and
    // with the flag still false that reply would be dropped as late.
    m_bWaiting = true;
    QEventLoop loop;
    // quit() has no effect on a loop that is not running yet, so the flag, not this signal alone,
    // decides below whether to enter the loop.
    connect(this, SIGNAL(sig_exit()), &loop, SLOT(quit()));
    QTimer timeout;
    timeout.setSingleShot(true);
    // A time-out takes the path of a failed reply: result -1 ends the wait without filling
    // anything, and OK stays disabled. It also ends the wait when there is no configure handle to
    // ask.
    connect(&timeout, &QTimer::timeout, this, [this] {
        KX_CHANNELNAME_CFG none;
        std::memset(&none, 0, sizeof none);
        onGetChannelName(none, -1);
    });
    timeout.start(m_nReadTimeoutMs);
    if (CConfigureHandle* handle = CConfigureHandle::GetInstance())
        handle->GetChannelName(static_cast<int>(devId));
    // The reply may have ended the wait already (a handler answering at once).
    if (m_bWaiting)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_bWaiting = false;
}

void CChannelNameWidget::onGetChannelName(KX_CHANNELNAME_CFG cfg, int nResult)
{
    // Read before it is cleared, because clearing it marks the read as answered; a second reply to
    // the same read then finds false and changes nothing.
    const bool waiting = m_bWaiting;
    m_bWaiting = false;
    emit sig_exit();
    // A reply after the wait ended (time-out) may belong to another read: keep what is shown.
    if (nResult == 0 && waiting) {
        FillNames(cfg, m_nChannelCount);
        ui->m_btnOK->setEnabled(true);
    }
}

// Shows slots first to first + 15. With 20 channels and first = 16, fields 0 to 3 show channels 17
// to 20 and the other twelve are hidden.
void CChannelNameWidget::ShowPage(int first)
{
    for (int k = 0; k < 16; ++k) {
        m_labels[k]->setText(QString::number(first + k + 1));
        // The length is bounded at 128 because a name that fills its field need not end in a zero
        // byte.
        m_edits[k]->setText(QString::fromUtf8(m_names.Slot[first + k].Name,
                                              static_cast<int>(strnlen(m_names.Slot[first + k].Name, 128))));
        ShowField(k, first + k < m_nChannelCount);
    }
}

void CChannelNameWidget::ShowField(int k, bool present)
{
    // One field per channel of the device: the rest of the page is not offered at all.
    m_edits[k]->setEnabled(present);
    m_labels[k]->setVisible(present);
    m_edits[k]->setVisible(present);
}

// Goes back to the first page and offers the page buttons only above 16 channels. Edits from count
// on keep their older text, but it does not reach m_names: OK stops at the channel count, and
// Next, which stores all sixteen, is hidden unless all sixteen were filled here.
void CChannelNameWidget::FillNames(const KX_CHANNELNAME_CFG& cfg, int count)
{
    m_nChannelCount = count;
    m_names = cfg;
    m_bFirstPage = true;
    ui->m_btnPre->setEnabled(false);
    ui->m_btnNext->setEnabled(true);
    for (int k = 0; k < 16; ++k) {
        m_labels[k]->setText(QString::number(k + 1));
        if (k < count)
            m_edits[k]->setText(QString::fromUtf8(m_names.Slot[k].Name, static_cast<int>(strnlen(m_names.Slot[k].Name, 128))));
        ShowField(k, k < count);
    }
    ui->m_btnPre->setVisible(count > 16);
    ui->m_btnNext->setVisible(count > 16);
    FitHeight();
}

void CChannelNameWidget::FitHeight()
{
    // The dialog as high as the fields this device has.
    ui->widget->adjustSize();
    resize(width(), sizeHint().height());
}

void CChannelNameWidget::StoreEdit(int k, int slot)
{
    if (slot < 0 || slot >= 64)
        return;
    char* name = m_names.Slot[slot].Name;
    // The whole name field is cleared, so nothing of a longer old name stays readable.
    std::memset(name, 0, sizeof m_names.Slot[slot].Name);
    QByteArray text = m_edits[k]->text().toUtf8();
    // At most 127 bytes are copied, so a zero byte remains within the 128 that the display code
    // scans. If a three-byte character starts at byte 126, the loop below steps n from 127 back to
    // 126 and leaves that character out whole.
    int n = std::min<int>(text.size(), 127);
    // Never cut a UTF-8 character in two.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(name, text.constData(), static_cast<size_t>(n));
}

void CChannelNameWidget::slot_onPrevious()
{
    ui->m_btnPre->setEnabled(false);
    ui->m_btnNext->setEnabled(true);
    m_bFirstPage = true;
    // The edits still hold the second page here; they must be stored before ShowPage overwrites
    // them.
    for (int k = 0; k < 16; ++k)
        StoreEdit(k, 16 + k);
    ShowPage(0);
}

void CChannelNameWidget::slot_onNextPage()
{
    ui->m_btnPre->setEnabled(true);
    ui->m_btnNext->setEnabled(false);
    m_bFirstPage = false;
    // Stores the first page in slots 0 to 15 before its edits are reused for slots 16 to 31.
    for (int k = 0; k < 16; ++k)
        StoreEdit(k, k);
    ShowPage(16);
}

void CChannelNameWidget::slot_onOkClick()
{
    // Only the page on view needs storing, as the other one was stored when the user left it. With
    // 20 channels and the second page shown, just slots 16 to 19 are written.
    const int first = m_bFirstPage ? 0 : 16;
    for (int k = 0; k < 16 && first + k < m_nChannelCount; ++k)
        StoreEdit(k, first + k);
    if (CConfigureHandle* handle = CConfigureHandle::GetInstance())
        handle->SetChannelName(static_cast<int>(m_lDevId), m_names);
    accept();
}

void CChannelNameWidget::slot_onCancelClick()
{
    reject();
}
