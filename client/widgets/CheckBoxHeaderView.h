#pragma once
// Table header with a tri-state check box in one section (click checks or clears all rows
// through sig_HeardCheck) and a list of the sections whose click may sort.

#include <QHeaderView>
#include <QList>

class QCheckBox;

class CCheckBoxHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    CCheckBoxHeaderView(int checkColumn, Qt::Orientation orientation, QWidget* parent = nullptr);
    ~CCheckBoxHeaderView() override;

    // 0 unchecked, 1 partly, 2 checked; emits nothing.
    void setChecked(int state);
    bool isChecked() const { return checkState != 0; }
    int CheckState() const { return checkState; }
    // Where the box is drawn, in the header's coordinates.
    QRect CheckBoxRect() const;

    QList<int> sortColumns;

signals:
    void sig_HeardCheck(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int checkState = 0;
    int checkColumn = 0;
    QCheckBox* checkBox = nullptr;
};
