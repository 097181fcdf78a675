#pragma once
// Small line edits of the forms: a path field filled through its browse button, a search
// field that filters a tree by item text, and a password field that reports focus.

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

class CFileLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CFileLineEdit(QWidget* parent = nullptr);
    ~CFileLineEdit() override;

    // The dialogs the button opens; tests replace them. Arguments as QFileDialog's static
    // functions: parent, caption, starting folder or file, filter (empty for folders).
    using FileDialogFunc = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    static void SetOpenFileDialog(FileDialogFunc func);
    static void SetFolderDialog(FileDialogFunc func);

    QPushButton* BrowseButton() const { return browseButton; }

    int browseMode = 0;
    bool binFileFilter = false;

public slots:
    void button_click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PickFile(const QString& caption, const QString& filter);
    void OpenStorageFolder(const QString& folder);

    // A sibling owned by the edit's parent; without a parent the edit deletes it.
    QPointer<QPushButton> browseButton;
};

class CSearchEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CSearchEdit(QWidget* parent = nullptr);
    ~CSearchEdit() override;

    void SetTree(QTreeWidget* tree);
    QPushButton* SearchButton() const { return searchButton; }

    static void ShowAncestors(QTreeWidgetItem* item);
    static void ShowDescendants(QTreeWidgetItem* item);

signals:
    void clicked();

public slots:
    void button_click();
    void slo_lineSearchChange(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static void Reveal(QTreeWidgetItem* item);
    void RevealMatches(const std::function<bool(const QString&)>& matches);

    QPointer<QPushButton> searchButton;
    QTreeWidget* searchTree = nullptr;
};

class CPasswordlineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CPasswordlineEdit(QWidget* parent = nullptr);

signals:
    void sig_focusIn();

protected:
    void focusInEvent(QFocusEvent* event) override;
};
