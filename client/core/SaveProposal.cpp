/*
 * Suggests save paths in the per-user data folder, or in the home folder when that one has no
 * name, lies inside the program folder or cannot be created.
 */
#include "core/SaveProposal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool IsInsideProgramFolder(const QString& path)
{
    const QString program = QDir::cleanPath(QFileInfo(QCoreApplication::applicationDirPath()).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps /opt/app2 from counting as inside /opt/app.
    return p == program || p.startsWith(program + QLatin1Char('/'));
}

QString UserDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!folder.isEmpty() && !IsInsideProgramFolder(folder) && QDir().mkpath(folder))
        return QDir::cleanPath(folder);
    return QDir::homePath();
}

QString SaveProposal(const QString& baseName, const QString& extension)
{
    return UserDataFolder() + QLatin1Char('/') + baseName + QLatin1Char('.') + extension;
}
