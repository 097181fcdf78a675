#pragma once
// Live view page (one of four). Its own page replaces this smallest form.

#include <QWidget>

class CLiveViewWidget : public QWidget
{
public:
    explicit CLiveViewWidget(int page, QWidget* parent = nullptr) : QWidget(parent), m_nPage(page) {}
    int Page() const { return m_nPage; }

private:
    int m_nPage = 0;
};
