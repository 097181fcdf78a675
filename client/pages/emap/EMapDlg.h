#pragma once
// E-map dialog. Its own dialog replaces this smallest form, which keeps what it was told.

#include <QWidget>

class CEMapDlg : public QWidget
{
public:
    explicit CEMapDlg(QWidget* parent = nullptr) : QWidget(parent) {}

    void PostDeviceOffline(int devId, int alarmChannels)
    {
        m_nOfflineDev = devId;
        m_nOfflineAlarmChannels = alarmChannels;
    }
    void PostEmapAlarm(int devId, int channel, int kind, int start)
    {
        m_nAlarmDev = devId;
        m_nAlarmChannel = channel;
        m_nAlarmKind = kind;
        m_nAlarmStart = start;
        ++m_nAlarms;
    }

    int m_nOfflineDev = 0;
    int m_nOfflineAlarmChannels = 0;
    int m_nAlarmDev = 0;
    int m_nAlarmChannel = 0;
    int m_nAlarmKind = 0;
    int m_nAlarmStart = 0;
    int m_nAlarms = 0;
};
