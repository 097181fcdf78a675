/*
 * Each of the three calls looks for its replacement at the moment it runs and otherwise builds the
 * real box, so a hook can be set or cleared between calls. Tell and Run hand back the dialog's
 * result, while Hint has none.
 */
#include "pages/devices/LanDialogHooks.h"

#include <QDialog>

#include "widgets/HintDialog.h"
#include "widgets/Information.h"

namespace lanui {

namespace {
TellHook g_tell;
HintHook g_hint;
RunHook g_run;
}  // namespace

void SetTellHook(TellHook hook) { g_tell = std::move(hook); }
void SetHintHook(HintHook hook) { g_hint = std::move(hook); }
void SetRunHook(RunHook hook) { g_run = std::move(hook); }

int Tell(QWidget* parent, const QString& text, bool withCancel)
{
    if (g_tell)
        return g_tell(parent, text, withCancel);
    CInformation box(parent);
    box.SetText(text);
    if (withCancel)
        box.ShowCancel();
    return box.exec();
}

void Hint(QWidget* parent, const QString& text)
{
    if (g_hint) {
        g_hint(parent, text);
        return;
    }
    auto* hint = new CHintDialog(parent);
    // The hint outlives this call, so it sits on the heap and deletes itself when closed.
    hint->setAttribute(Qt::WA_DeleteOnClose);
    hint->AddHint(text, 0);
    hint->ShowHint();
}

int Run(QDialog& dialog)
{
    if (g_run)
        return g_run(dialog);
    return dialog.exec();
}

}  // namespace lanui
