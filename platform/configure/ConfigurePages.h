#pragma once
// The pages the configuration library shows: summary, device information, channel settings,
// preview, upgrade and maintenance, in one tab widget that fills the host.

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
};
