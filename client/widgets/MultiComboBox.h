#pragma once
// Combo box whose items carry a tick (user role) switched by clicking the tick picture, on the
// closed combo for its current item and in the open list without closing it.

#include <QComboBox>

class CMultiComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CMultiComboBox(QWidget* parent = nullptr);

    void AppendItem(const QString& text, bool ticked);
    void ToggleItem(int index);
    bool IsTicked(int index) const;

    // Pictures of the two states in the current skin.
    static QString TickPicture(bool ticked);

    void hidePopup() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
