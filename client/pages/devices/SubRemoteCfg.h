#pragma once
// Host of the configuration library's pages for the device chosen on the Device CFG page. The
// library reads and writes configuration blocks through the two callbacks below, which send the
// configuration requests and wait, in a nested event loop, for their own request's reply; it
// also gets the device summary, a live preview in a widget of its own, a re-login, a firmware
// upgrade and the preview's analysis commands. GUI thread, except the reply functions (message
// pump thread) and the upgrade progress (adapter thread), which only hand over.

#include <QMutex>
#include <QWidget>

#include <cstdint>
#include <map>

class CDeviceRecord;

class CSubRemoteCfg : public QWidget
{
    Q_OBJECT
public:
    explicit CSubRemoteCfg(QWidget* parent = nullptr);
    ~CSubRemoteCfg() override;

    void SetDevice(int devId);
    int CurrentDevice() const { return m_nCurDevice; }
    void MoveConfigWindow(bool show);

    // Replies of the configuration reads and writes (any thread).
    void OnGetConfigReply(int seq, int configCmd, void* data, int result);
    void OnSetConfigReply(int seq, int configCmd, void* data, int result);

    // The callbacks handed to the library (user: this widget).
    static int ConfigCallback(int command, int channel, int extra, void* buffer, void* user, int length);
    static int UiCallback(int event, int channel, void* pointer, void* user, intptr_t last);
    // Upgrade progress of the logic layer (adapter thread).
    static void UpgradeProgress(int32_t loginHandle, int32_t value, int32_t a, int32_t b, void* user);
    // The 48-byte device summary of a stored device.
    static void BuildSummary(const CDeviceRecord& record, int32_t words[12]);
    // Sends nothing and returns -1 for a request that was not sent (sequence 0 or less);
    // otherwise waits for that request's reply and returns its result.
    int WaitReply(int seq);

    // The last reply that reached the host, whoever waits for it.
    int m_nLastSeq = 0;
    int m_nLastCmd = 0;
    void* m_pLastData = nullptr;
    int m_nLastResult = 0;

signals:
    void sig_exit();
    void sig_UpgradePos(int devHandle, int a, int b);

public slots:
    void slot_UpgradeResult(int result);

private:
    int ReadConfig(int command, int channel, int extra, void* buffer, int length);
    int OnUiEvent(int event, int channel, void* pointer, intptr_t last);
    int StartPreview(int channel, void* widget, intptr_t last);
    int StopPreview();
    int SendAnalysis(int event, void* pointer);
    void OnReply(int seq, int configCmd, void* data, int result);
    void ReleasePreviewTokens();

    QMutex m_lock;
    // Requests waited for: done and result by sequence number.
    std::map<int, std::pair<bool, int>> m_waits;
    int m_nPendingSeq = 0;
    int m_nCurDevice = 0;
    uint32_t m_nUpgradeCbToken = 0;
    uint32_t m_nSelfToken = 0;
    uint32_t m_nPreviewLastToken = 0;
    uint32_t m_nAnalysisToken[3] = {0, 0, 0};
};
