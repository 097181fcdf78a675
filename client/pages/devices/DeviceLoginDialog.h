#pragma once
// The one set of login settings the LAN search applies to every device it adds in one step:
// user name, password, group and, for IP cameras, the network mode. Stores nothing itself.

#include <QString>

#include <cstdint>

#include "widgets/TitleDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDeviceLogindialog : public CTitleDialog
{
    Q_OBJECT
public:
    CDeviceLogindialog(QWidget* parent, int devType);

    QString UserName() const { return m_strUserName; }
    QString PassWord() const { return m_strPassWord; }
    int NetMode() const { return m_nNetMode; }
    qint64 GroupId() const { return m_nGroupId; }

    QLabel* labUserName = nullptr;
    QLineEdit* lineUserName = nullptr;
    QLabel* labHintUserName = nullptr;
    QLabel* labPassword = nullptr;
    QLineEdit* linePassword = nullptr;
    QLabel* labDeviceGroup = nullptr;
    QComboBox* cmbGroup = nullptr;
    QLabel* labMode = nullptr;
    QComboBox* cmbMode = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnOk_click();
    void btnCancel_click();

private:
    QString m_strUserName;
    QString m_strPassWord;
    int m_nNetMode = 0;
    qint64 m_nGroupId = 0;
};
