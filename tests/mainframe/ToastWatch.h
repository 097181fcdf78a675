#pragma once
// The toasts the roads look at: those on the screen, and the one toast once it has slid into its
// corner.

#include <QApplication>
#include <QList>
#include <QPropertyAnimation>

#include "widgets/HintDialog.h"

namespace toastwatch {

inline QList<CHintDialog*> ShownToasts()
{
    QList<CHintDialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<CHintDialog*>(w))
            if (t->isVisible())
                shown << t;
    return shown;
}

// The one toast on the screen once it has slid into its corner; null when there is none.
inline CHintDialog* SettledToast()
{
    const QList<CHintDialog*> shown = ShownToasts();
    if (shown.size() != 1)
        return nullptr;
    auto* slide = shown.first()->findChild<QPropertyAnimation*>(QStringLiteral("geometryAnimation"));
    if (slide && slide->state() != QAbstractAnimation::Stopped)
        return nullptr;
    return shown.first();
}

}  // namespace toastwatch
