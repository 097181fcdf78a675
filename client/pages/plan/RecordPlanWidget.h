#pragma once
// Record plan page. Its own page replaces this smallest form.

#include <QWidget>

class CRecordPlanWidget : public QWidget
{
public:
    explicit CRecordPlanWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};
