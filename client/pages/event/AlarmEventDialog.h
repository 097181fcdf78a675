#pragma once
// Alarm badge of the main window. Its own widget replaces this smallest form.

#include <QWidget>

class CAlarmEventDialog : public QWidget
{
public:
    explicit CAlarmEventDialog(QWidget* parent = nullptr) : QWidget(parent) {}
    void UpdateAlarmCount(int count) { m_nCount = count; }
    int Count() const { return m_nCount; }

private:
    int m_nCount = 0;
};
