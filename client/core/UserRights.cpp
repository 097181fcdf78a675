/*
 * Folds the channel masks of a login into one mask per device; the preview check reads the channel
 * masks directly, so only m_DeviceRights depends on a rebuild.
 */
#include "core/UserRights.h"

QString CUserRights::DeviceKeyOf(const QString& strChannelKey)
{
    const int nColon = strChannelKey.lastIndexOf(QLatin1Char(':'));
    return nColon < 0 ? QString() : strChannelKey.left(nColon);
}

void CUserRights::BuildDeviceRightMap()
{
    // Start afresh: a previous login's rights must not mix into this user's.
    m_DeviceRights.clear();
    if (m_strUserName == QLatin1String("admin")) {
        m_DeviceRights.insert(QStringLiteral("admin"), QStringLiteral("admin"));
        return;
    }
    for (auto it = m_ChannelRights.cbegin(); it != m_ChannelRights.cend(); ++it) {
        const QString strDevice = DeviceKeyOf(it.key());
        auto found = m_DeviceRights.find(strDevice);
        if (found == m_DeviceRights.end()) {
            m_DeviceRights.insert(strDevice, it.value());
            continue;
        }
        // A bit survives only if each channel of the device has it: masks 7 and 5 leave 5, and a
        // further 2 leaves 0. Text that is not a number counts as 0.
        const quint64 nMask = found.value().toULongLong() & it.value().toULongLong();
        found.value() = QString::number(nMask);
    }
}

bool CUserRights::HasPreviewRight(const QString& strChannelKey) const
{
    // The channel map's own "admin" entry decides here, not m_strUserName.
    if (m_ChannelRights.value(QStringLiteral("admin")) == QLatin1String("admin"))
        return true;
    const auto it = m_ChannelRights.find(strChannelKey);
    return it != m_ChannelRights.end() && (it.value().toLongLong() & 1) != 0;
}
