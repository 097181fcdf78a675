#pragma once
// Event list page. Its own page replaces this smallest form.

#include <QWidget>

class CEventWidget : public QWidget
{
public:
    explicit CEventWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};
