#pragma once
// Rights of the logged-in user: per channel as the login stores them, and per device as the
// AND of all of the device's channel masks (64-bit masks kept as decimal text).

#include <QMap>
#include <QString>

class CUserRights
{
public:
    // Rebuilds the per-device map from the per-channel map (the built-in "admin" gets the
    // single entry "admin" -> "admin").
    void BuildDeviceRightMap();
    // Device part of a channel key "device:channel" (up to the last colon; "" without one).
    static QString DeviceKeyOf(const QString& strChannelKey);
    // May the user watch the channel "device:channel" live: the built-in "admin" may watch
    // every channel, anyone else a channel whose mask has the preview bit (1).
    bool HasPreviewRight(const QString& strChannelKey) const;

    QString m_strUserName;
    quint64 m_nMenuRight = 0;
    QMap<QString, QString> m_ChannelRights;  // "device:channel" -> mask
    QMap<QString, QString> m_DeviceRights;   // device -> mask
};
