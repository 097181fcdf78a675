// Fixture of the LAN search and device list file tests: the device page fixture plus recorded
// message boxes, hints and modal runs of the LAN dialogs.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "DevicePageFixture.h"
#include "core/AppContext.h"
#include "pages/devices/LanDialogHooks.h"

namespace lanfix {

class LanTest : public devpage::DevicePageTest
{
protected:
    void SetUp() override
    {
        DevicePageTest::SetUp();
        lanui::SetTellHook([this](QWidget*, const QString& text, bool withCancel) {
            told.push_back(text);
            return withCancel ? answer : 1;
        });
        lanui::SetHintHook([this](QWidget*, const QString& text) { hints.push_back(text); });
        lanui::SetRunHook([this](QDialog& dlg) {
            ++runs;
            return onRun ? onRun(dlg) : 0;
        });
    }
    void TearDown() override
    {
        lanui::SetTellHook(nullptr);
        lanui::SetHintHook(nullptr);
        lanui::SetRunHook(nullptr);
        DevicePageTest::TearDown();
    }
    // Operator log texts posted since the last call.
    static std::vector<QString> LogLines()
    {
        std::vector<QString> out;
        Inner_Msg_t m;
        while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&m) == 0)
            if (m.command == 5 && m.Word(20) == 10)
                out.push_back(QString::fromUtf8(m.Text(64)));
        return out;
    }

    std::vector<QString> told;
    std::vector<QString> hints;
    int answer = 1;
    int runs = 0;
    std::function<int(QDialog&)> onRun;
};

}  // namespace lanfix
