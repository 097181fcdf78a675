#pragma once
// Editor of the PTZ tours (1 to 8) of the channel in a live page's active window: one table of
// points (preset, dwell seconds) per tour. OK clears the chosen tour on the device and writes
// its points one by one. GUI thread only.

#include <QString>

#include "logic/LogicMsg.h"
#include "store/StoreTypes.h"
#include "widgets/TitleDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

class CToollistdialog : public CTitleDialog
{
    Q_OBJECT
public:
    static constexpr int kTours = 8;

    CToollistdialog(int page, QWidget* parent = nullptr);

    void SelectTour(int position);
    void SetTourName(const QString& name);
    void LoadChannel(int window, int devId, int channel);
    void OnPtzAck(const Inner_Msg_t& request, const Inner_Msg_t& response);

    // The table of tour n (1 to 8); any other number gives tour 1's.
    QTableWidget* TourTable(int tour) const;
    void SetupTourTable(QTableWidget* table);
    void AppendDefaultRow(QTableWidget* table);
    void AppendTourPoint(int tour, const PtzPoint& point);
    void RemovePointRows(int tour, int preset, int point);
    void ReloadTours();

    int Window() const { return m_nWindow; }
    int DeviceId() const { return m_nDevId; }
    int Channel() const { return m_nChannel; }

    QComboBox* comTourID = nullptr;
    QLineEdit* lineTourline = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    void sig_comTourIDChanged(int position);
    void sig_upTourname(int position, QString name);

public slots:
    void btnOk_click();
    void btnCancel_click();
    void btnAdd_click();
    void btnDelete_click();
    void comTourIDChanged(int position);

private:
    void AppendRow(QTableWidget* table, const QString& preset, const QString& dwell, const QVariant& pointNo);
    void Send(Inner_Msg_t& msg);

    int m_nPage = 0;
    int m_nWindow = -1;
    int m_nDevId = 0;
    int m_nChannel = 0;
    QTableWidget* m_tables[kTours] = {};
};
