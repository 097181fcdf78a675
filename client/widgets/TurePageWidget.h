#pragma once
// Pager bar under a long table: the table keeps all its rows and the pager turns the table's
// vertical scroll bar into pages of as many rows as fit into the table's height.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class CTurePageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CTurePageWidget(QWidget* parent = nullptr);

    void SetTableView(QTableView* table);
    void UpdatePageInfo();

    int RowsPerPage() const;
    int PageCount() const;
    int CurrentPage() const;
    bool GotoPage(int page);
    bool PrevPage();
    bool NextPage();
    bool FirstPage();
    bool LastPage();

public slots:
    void slot_btnFirstclick();
    void slot_btnLastclick();
    void slot_btnPreclick();
    void slot_btnNextclick();
    void slot_btnJumpclick();
    void slot_valueChanged(int value);

private:
    struct Figures
    {
        int rows = 0, rowH = 0, tableH = 0, per = 0, span = 0, max = 0, value = 0, pageStep = 0;
    };
    Figures Measure() const;
    bool CanStep(const Figures& f) const;
    void MoveTo(int value);
    void ShowPage();

    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* labPageshow = nullptr;
    QLabel* labPageRowCount = nullptr;
    QPushButton* btnFirst = nullptr;
    QPushButton* btnPre = nullptr;
    QLabel* labPage = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnLast = nullptr;
    QLabel* labJump = nullptr;
    QLineEdit* lineEdit = nullptr;
    QLabel* labpageto = nullptr;
    QPushButton* btnJump = nullptr;
    QTableView* tableView = nullptr;
};
