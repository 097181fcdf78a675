#pragma once
// LAN device search dialog, as the device list page opens it. Smallest form: the search dialog
// of its own replaces this one.

#include "widgets/TitleDialog.h"

class CDeviceSearchDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceSearchDialog(QWidget* parent = nullptr) : CTitleDialog(parent, true)
    {
        setObjectName(QStringLiteral("CDeviceSearchDialog"));
    }
};
