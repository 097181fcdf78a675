#pragma once
// Tool button that takes its icon or background picture from an INI file of the icons folder.

#include <QToolButton>

class CPictureIcon : public QToolButton
{
    Q_OBJECT
public:
    explicit CPictureIcon(QWidget* parent = nullptr);

    // The picture named by key "Vistrel/<name>" of the icons folder's file fileName.
    void SetPicture(const QString& name, bool asBackground, const QString& fileName);

private:
    QString m_strIconsPath;
};
