#pragma once
// The channel-name dialog: reads a device's channel names (request 264), shows them in two
// pages of 16 edits and on OK stores them and asks the device to take them (request 265).

#include <QString>

#include "adapters/common/ZelkApi.h"
#include "widgets/TitleDialog.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The form "CChannelNameWidget".
struct Ui_CChannelNameWidget
{
    QWidget* widget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* labels[16] = {};
    QLineEdit* edits[16] = {};
    QToolButton* m_btnPre = nullptr;
    QToolButton* m_btnNext = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    void setupUi(QDialog* dialog);
};

class CChannelNameWidget : public CTitleDialog
{
    Q_OBJECT
public:
    static constexpr int kReadTimeoutMs = 15000;

    explicit CChannelNameWidget(QWidget* parent = nullptr);
    ~CChannelNameWidget() override;

    // Reads the device's names and waits (user input held back) until the reply or the
    // read time-out ends the wait.
    void QueryChannelName(long devId, int channelCount);
    void FillNames(const KX_CHANNELNAME_CFG& cfg, int count);
    // Shortens the read time-out (tests).
    void SetReadTimeout(int ms) { m_nReadTimeoutMs = ms; }

    const KX_CHANNELNAME_CFG& Names() const { return m_names; }
    int ChannelCount() const { return m_nChannelCount; }
    long DeviceId() const { return m_lDevId; }
    bool IsFirstPage() const { return m_bFirstPage; }
    Ui_CChannelNameWidget* Form() const { return ui; }
    QLabel* Label(int k) const { return m_labels[k]; }
    QLineEdit* Edit(int k) const { return m_edits[k]; }

signals:
    void sig_exit();

public slots:
    void slot_onOkClick();
    void slot_onCancelClick();
    void slot_onPrevious();
    void slot_onNextPage();
    void onGetChannelName(KX_CHANNELNAME_CFG cfg, int nResult);

private:
    void StoreEdit(int k, int slot);
    void ShowPage(int first);
    void ShowField(int k, bool present);
    void FitHeight();

    Ui_CChannelNameWidget* ui = nullptr;
    KX_CHANNELNAME_CFG m_names;
    int m_nChannelCount = 0;
    long m_lDevId = 0;
    QLabel* m_labels[16] = {};
    QLineEdit* m_edits[16] = {};
    bool m_bFirstPage = true;
    bool m_bWaiting = false;
    int m_nReadTimeoutMs = kReadTimeoutMs;
};
