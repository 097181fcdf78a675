#pragma once
// The PTZ section of a live view page in its smallest form: the signals the page listens to and
// the two calls the page makes. The panel's buttons and lists come with the side panels.

#include <QWidget>

class CPTZwnd : public QWidget
{
    Q_OBJECT
public:
    explicit CPTZwnd(int page, QWidget* parent = nullptr) : QWidget(parent), m_nPage(page) {}
    int Page() const { return m_nPage; }

    // The page's active window changed (or what it shows did).
    void RefreshForWindow(int window) { m_nWindow = window; }
    // The Mouse Simulator button follows the window's PTZ-by-mouse state.
    void ToggleMouseButton() { m_bMouseChecked = !m_bMouseChecked; }
    int Window() const { return m_nWindow; }
    bool MouseChecked() const { return m_bMouseChecked; }

signals:
    void sig_btnMouse();
    void sig_MoreFunctions();

private:
    int m_nPage = 0;
    int m_nWindow = -1;
    bool m_bMouseChecked = false;
};
