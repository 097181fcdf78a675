#pragma once
// Log page. Its own page replaces this smallest form.

#include <QWidget>

class CLogWidget : public QWidget
{
public:
    explicit CLogWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};
