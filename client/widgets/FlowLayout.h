#pragma once
// Places its items left to right and wraps to a new line when the next item would pass the
// right edge. Widgets added through addItemWidget all get one fixed size; two items can be
// exchanged.

#include <QLayout>
#include <QList>
#include <QStyle>

class FlowLayout : public QLayout
{
public:
    FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void setItemSize(int width, int height) { itemSize = QSize(width, height); }
    QSize ItemSize() const { return itemSize; }
    void addItemWidget(QWidget* widget);
    void swapItems(int a, int b);

    int horizontalSpacing() const;
    int verticalSpacing() const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    int doLayout(const QRect& rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric pm) const;

    QSize itemSize{-1, -1};
    QList<QLayoutItem*> itemList;
    int hSpacing = -1;
    int vSpacing = -1;
};
