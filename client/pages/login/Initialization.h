#pragma once
// First-run dialog. This build carries only the frame start-up needs: the wizard (administrator
// password, security questions, default files) replaces it. Until then nothing can be set up,
// so the dialog ends as cancelled and the program stops as a cancelled first run does.

#include <QDialog>

class CInitialization : public QDialog
{
    Q_OBJECT
public:
    explicit CInitialization(QWidget* parent = nullptr);
    ~CInitialization() override;

    int exec() override;
};
