#pragma once
// The pages the configuration library shows: summary, device information, channel settings,
// preview, video analysis of the preview, upgrade and maintenance, in one tab widget that fills
// the host.

#include <QSettings>
#include <QString>
#include <QWidget>

#include <memory>

#include "configure/Configure.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

class ConfigurePages : public QWidget
{
    Q_OBJECT
public:
    explicit ConfigurePages(QWidget* host);
    ~ConfigurePages() override;

    void SetLanguage(const QString& file);
    void SetCallbacks(ConfigureCfgCallback cfg, ConfigureUiCallback ui, void* user);
    void SetDevice(int addressMethod, const QString& address);
    bool Refresh();
    void SetProgress(int done, int total);

    // Reads and writes of the channel page (also used by its buttons).
    bool ReadChannel(int channel);
    bool WriteChannelName(int channel, const QString& name);
    void StartPreview(int channel);
    void StopPreview();
    // Hands one analysis setting of the running preview to the client: 171 an area rule, 172
    // a line rule, 173 the hum setting. The records stay with the pages, as the client keeps
    // their address while the preview runs.
    int SendAnalysis(int event);

    // Layouts of the analysis records the player takes (the area rule's kind word picks its
    // body; the line rule's extra data follows its first 748 bytes; the hum record's flag word
    // follows its 84 bytes).
    enum : int {
        AREA_RULE_SIZE = 280,
        AREA_KIND_OFFSET = 12,
        AREA_BODY_OFFSET = 20,
        AREA_EXTRA_OFFSET = 216,
        LINE_RULE_SIZE = 812,
        LINE_BODY_OFFSET = 12,
        HUM_RECORD_SIZE = 84,
        HUM_FLAG_OFFSET = 84,
    };

private:
    QString Tr(const char* key, const char* fallback) const;
    int Ui(int event, int channel, void* pointer, intptr_t last);

    ConfigureCfgCallback m_cfg = nullptr;
    ConfigureUiCallback m_ui = nullptr;
    void* m_user = nullptr;
    std::unique_ptr<QSettings> m_lang;
    int m_channels = 0;
    bool m_previewing = false;
    QByteArray m_upgradePath;

    QTabWidget* m_tabs = nullptr;
    QLabel* m_labAddress = nullptr;
    QLabel* m_labSummary = nullptr;
    QLabel* m_labInfo = nullptr;
    QComboBox* m_cmbChannel = nullptr;
    QLineEdit* m_lineName = nullptr;
    QPushButton* m_btnSave = nullptr;
    QLabel* m_labChannelResult = nullptr;
    QComboBox* m_cmbPreview = nullptr;
    QWidget* m_previewSurface = nullptr;
    QLineEdit* m_lineFirmware = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_labAnalysis = nullptr;
    QByteArray m_analysis[3];
};
