#pragma once
// Helpers of the arming editor and event configuration tests: periods written as clock times,
// English texts on the white skin, and answering the modal boxes an action opens.

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "store/XMLAlarmLink.h"

#include "../../core/QtTestApp.h"
#include "../../widgets/WidgetTestSkin.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include "TestPaths.h"

namespace arming {

inline ArmingSection P(int bh, int bm, int bs, int eh, int em, int es)
{
    return ArmingSection{bh, bm, bs, eh, em, es};
}
// Whole hours.
inline ArmingSection H(int b, int e)
{
    return ArmingSection{b, 0, 0, e, 0, 0};
}

inline std::string Text(const ArmingSection& s)
{
    if (s.IsEmpty())
        return "-";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d-%02d:%02d:%02d", s.BeginHour, s.BeginMin, s.BeginSec, s.EndHour,
                  s.EndMin, s.EndSec);
    return buf;
}
// The six periods of a day as text: "08:00:00-09:00:00 - - - - -".
inline std::string Day(const ArmingSection* six)
{
    std::string out;
    for (int i = 0; i < kSectionsPerDay; ++i)
        out += (i ? " " : "") + Text(six[i]);
    return out;
}

inline QString T(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

// English texts (the language file of the stage tree) and the white skin.
inline void UseEnglish(QTemporaryDir& dir)
{
    UseSkin(kWhiteSkin);
    QFile config(dir.filePath("Config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[System]\nLanguage=English\n");
    config.close();
    CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
    ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(dir.filePath("Config.ini")));
}

// Runs an action during which modal windows may open; answer() is called for each one that is
// active (with the window) until it returns true. Returns the message box texts seen.
inline QStringList RunWithModal(const std::function<void()>& action,
                                const std::function<bool(QWidget*)>& answer = nullptr)
{
    QStringList shown;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&shown, &answer] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (auto* label = w->findChild<QLabel*>(QStringLiteral("labtext"))) {
            if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("btnOk"))) {
                shown << label->text();
                ok->click();
                return;
            }
        }
        if (answer)
            answer(w);
    });
    timer.start();
    action();
    timer.stop();
    return shown;
}

}  // namespace arming
