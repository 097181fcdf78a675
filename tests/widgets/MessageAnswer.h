#pragma once
// Runs an action that opens a modal message box, reads the box's text and closes it with OK.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>

inline QString RunAnsweringMessage(const std::function<void()>& action)
{
    QString shown;
    QTimer::singleShot(0, [&shown] {
        (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        if (QWidget* box = QApplication::activeModalWidget()) {
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("labtext")))
                shown = label->text();
            if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("btnOk")))
                ok->click();
        }
    });
    action();
    return shown;
}
