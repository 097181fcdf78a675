/*
 * Builds skin paths and loads the login style sheet and picture from the current client settings;
 * nothing is cached, so a changed skin path counts from the next call.
 */
#include "pages/login/LoginSheet.h"

#include "core/AppContext.h"

#include <QFile>

namespace LoginSheet {

QString SkinFile(const QString& strRelative)
{
    return CAppContext::GetInstance()->m_Settings.m_strSkinPath + strRelative;
}

QString Read()
{
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    QFile file(s.m_strQssPath + QStringLiteral("/loginsheet.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    // This overload replaces literally: ".*?" is a fixed marker here, not a regular expression.
    return text.replace(QStringLiteral(".*?"), s.m_strSkinPath, Qt::CaseSensitive);
}

QPixmap Background()
{
    return QPixmap(SkinFile(QStringLiteral("/TabImages/bg.png")));
}

} // namespace LoginSheet
