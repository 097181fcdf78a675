#pragma once
// The saved-view section of a live view page in its smallest form: the signals the page
// listens to. The view tree itself comes with the side panels.

#include <QWidget>

class CViewTreeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CViewTreeWidget(int page, QWidget* parent = nullptr) : QWidget(parent), m_nPage(page) {}
    int Page() const { return m_nPage; }

signals:
    void sig_closeAllWnd();
    void sig_setPageNum(int n);

private:
    int m_nPage = 0;
};
