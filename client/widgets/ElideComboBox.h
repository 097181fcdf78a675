#pragma once
// A combo box whose shown entry is cut with "..." when the box is narrower than the text,
// instead of losing its last letters under the arrow; the whole entry is its tool tip.

#include <QComboBox>

class CElideComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CElideComboBox(QWidget* parent = nullptr);

    // The text the box draws for its current entry in its present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int TextRoom() const;
};
