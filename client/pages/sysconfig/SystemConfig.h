#pragma once
// System configuration dialog. Its own dialog replaces this smallest form, which shows an
// empty dialog so that the main window's settings button can run it.

#include "widgets/TitleDialog.h"

class CSystemConfig : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CSystemConfig(QWidget* parent = nullptr) : CTitleDialog(parent, true) {}
};
