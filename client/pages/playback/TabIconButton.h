#pragma once
// The playback page's tab buttons: picture buttons that also tell when the mouse enters or
// leaves them.

#include "widgets/IconButton.h"

class CTabIconButton : public CIconButton
{
    Q_OBJECT
public:
    explicit CTabIconButton(QWidget* parent = nullptr) : CIconButton(parent) {}

signals:
    void sig_mouseEnter();
    void sig_mouseLeave();

protected:
    void enterEvent(QEvent* event) override
    {
        CIconButton::enterEvent(event);
        emit sig_mouseEnter();
    }
    void leaveEvent(QEvent* event) override
    {
        CIconButton::leaveEvent(event);
        emit sig_mouseLeave();
    }
};
