#pragma once
// Network settings of one found device: shows the device's address, mask, gateway and port
// and, on OK, builds the text record and the device block the search dialog sends over the
// LAN. Each network field must be four numbers 0 to 255 (the port 1 to 65535), else its hint
// shows and nothing is accepted: a wrong value would leave the device unreachable.

#include <QString>

#include <array>
#include <cstdint>

#include "adapters/common/ZelkApi.h"
#include "widgets/TitleDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CDeviceModifyDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceModifyDialog(QWidget* parent = nullptr);

    void SetSearchInfo(const KX_SEARCH_DEVICE_INFO& info);
    // Four bytes of a dotted address, first part first; false (four zero bytes) unless it is
    // exactly four decimal numbers 0 to 255.
    static bool ParseDottedQuad(const QString& text, std::array<uint8_t, 4>* bytes);
    // Dotted text of four bytes of a block word, first byte first.
    static QString QuadText(uint32_t word);
    void HideHints();

    const KX_NET_CONFIGURE& NetConfigure() const { return m_netCfg; }
    const KX_CONFIG_NET_COMMON& NetCommon() const { return m_netCommon; }

    QLabel* labUsername = nullptr;
    QLineEdit* lineUsername = nullptr;
    QLabel* labHintUsername = nullptr;
    QLabel* labPassword = nullptr;
    QLineEdit* linePassword = nullptr;
    QLabel* labNewIP = nullptr;
    QLineEdit* lineNewIP = nullptr;
    QLabel* labHintIP = nullptr;
    QLabel* labSubMask = nullptr;
    QLineEdit* lineSubMask = nullptr;
    QLabel* labHintMask = nullptr;
    QLabel* labGateWay = nullptr;
    QLineEdit* lineGateWay = nullptr;
    QLabel* labHintGateWay = nullptr;
    QLabel* labPort = nullptr;
    QLineEdit* linePort = nullptr;
    QLabel* labHintPort = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnCancel_click();
    void btnOk_click();

private:
    void ShowHint(QLabel* hint, const char* key);

    KX_NET_CONFIGURE m_netCfg;
    KX_CONFIG_NET_COMMON m_netCommon;
};
