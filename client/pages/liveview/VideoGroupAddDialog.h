#pragma once
// The name dialog of the organization tree and the saved-view panel: the name of a new
// organization group or view group, or the new name of one of those or of a saved view. It
// writes the change into the store that holds the thing and tells the trees. GUI thread only.

#include "widgets/TitleDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CVideoGroupAddDialog : public CTitleDialog
{
    Q_OBJECT
public:
    // What is named.
    enum Kind { OrgGroup = 0, ViewGroup = 1, View = 2 };
    // Room of an organization name in its record (without the terminator).
    static constexpr int kOrgNameBytes = 63;

    explicit CVideoGroupAddDialog(QWidget* parent = nullptr);

    void SetKind(int kind) { m_nKind = kind; }
    void SetRenameMode();
    bool ApplyAdd();
    bool ApplyRename();

    bool IsAddMode() const { return m_bAdd; }
    int Kind() const { return m_nKind; }

    // The item to rename; set by the caller.
    int m_nItemId = 0;

    QLineEdit* lineGroudName = nullptr;
    QLabel* labHint = nullptr;
    QPushButton* btnSaveContinue = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    void sig_updateView();

public slots:
    void slot_btnAdd();
    void slot_btnSave();
    void slot_btnCancel();

private:
    void Hint(const char* key);

    bool m_bAdd = true;
    int m_nKind = OrgGroup;
    QLabel* labGroudName = nullptr;
};
