#pragma once
// Asks for the name and the group of a new saved view. Accepted only with a name no saved view
// has; the caller then reads ViewName() and GroupId(). GUI thread only.

#include "widgets/TitleDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CSaveViewDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CSaveViewDialog(QWidget* parent = nullptr);

    QString ViewName() const { return m_strName; }
    QString GroupId() const { return m_strGroupId; }

    QLineEdit* lineName = nullptr;
    QLabel* labHint = nullptr;
    QComboBox* cmbGroup = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOk_click();
    void btnCancel_click();

private:
    QString m_strName;
    QString m_strGroupId;
};
