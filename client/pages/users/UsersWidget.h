#pragma once
// The user page: roles with their users on the left; on the right the info view of the
// selected role or user and the edit view in which one is edited or added (name, remark,
// password, menu rights, channel rights). Everything is read from and written at once to the
// role and user stores; the page keeps nothing between operations.

#include "pages/users/UserClassForm.h"
#include "store/XMLRoleInfo.h"

#include <QList>
#include <QWidget>

class FlowLayout;
class QCheckBox;
class QLabel;
class QTreeWidgetItem;

class CUsersWidget : public QWidget
{
    Q_OBJECT
public:
    enum EditMode { EditNone = 0, EditRole = 1, EditUser = 2, AddingRole = 3, AddingUser = 4 };

    explicit CUsersWidget(QWidget* parent = nullptr);
    ~CUsersWidget() override;

    const CUserClass& Form() const { return ui; }
    const QList<QLabel*>& MenuRightLabels() const { return m_menuLabels; }
    const QList<QCheckBox*>& MenuRightBoxes() const { return m_menuBoxes; }
    int CurrentEditMode() const { return m_editMode; }
    bool StoredPasswordShown() const { return m_storedPassword; }
    int PasswordGrade() const { return m_passwordGrade; }

    void BuildUserTree();
    void SelectRightKind(int kind);

    // The mask of the checked menu-right boxes, and its stored form under lineName_2's text.
    int MenuRightMask() const;
    QString MenuRightText() const;
    static void AddMenuRightBit(int& mask, const QString& text);
    void CheckAllMenuRights();
    void UncheckAllMenuRights();
    void CollectChannelRights(ChannelRightMap& map) const;
    static void MergeChannelRights(ChannelRightMap& target, const ChannelRightMap& source);
    static void RestrictChannelRights(const ChannelRightMap& limit, ChannelRightMap& map);

public slots:
    void Updatewidgetedit();
    void Updatewidget();
    void Updatelistcheck(int index);
    void stateCheckAll();
    void onStateChanged(int state);
    void GradeChanged(const QString& text);
    void clearPassword();
    void addRole();
    void addUser();
    void deleteRoleOrUser();
    void quit();
    void save();
    void slo_drop(QTreeWidgetItem* userItem, QTreeWidgetItem* roleItem);
    void btnclick();

private:
    void Decorate();
    void SetTexts();
    void FillTrees(bool editView, int mode, const ChannelRightMap& shown, const ChannelRightMap& checked);
    void FillEditTreesForRole(const QString& roleName);
    void ReplaceLabels(int mask);
    void ReplaceBoxes(int set, int mask, int ownMask, const QString& roleName);
    void RefillRoleCombo(const QString& current);
    void ShowRoleRows(bool user);
    void SetFieldsEnabled(bool enabled, bool withRole);
    void SetGradeBars(int grade);
    void BackToInfoView();
    void ShowMessage(const QString& text);
    bool Ask(const QString& text);
    // The checks and the write of save() for each edit mode; false when refused or not written.
    bool SaveRole(QTreeWidgetItem* item, const QString& name, bool adding);
    bool SaveUser(QTreeWidgetItem* item, const QString& name, bool adding);
    bool FitsStoredForms(const QString& name, const QString& password) const;
    bool PasswordAccepted();

    CUserClass ui;
    QList<QLabel*> m_menuLabels;
    QList<QCheckBox*> m_menuBoxes;
    FlowLayout* m_infoFlow = nullptr;
    FlowLayout* m_editFlow = nullptr;
    ChannelRightMap m_allChannels;
    ChannelRightMap m_noChannels;
    bool m_storedPassword = false;
    int m_editMode = EditNone;
    int m_passwordGrade = 0;
    QObject* m_delegate = nullptr;
};
