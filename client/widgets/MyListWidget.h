#pragma once
// A list of check boxes that writes its checked entries, each followed by ",", into the
// edit text of a combo box.

#include <QList>
#include <QListWidget>
#include <QStringList>
#include <QVariant>

class QCheckBox;
class QComboBox;

class MyListWidget : public QListWidget
{
    Q_OBJECT
public:
    MyListWidget(QWidget* parent, const QStringList& texts, const QList<QVariant>& data, QComboBox* combo);

    // Appends the data value of every checked entry, in list order.
    void GetSelectedData(QList<QVariant>& out) const;

private slots:
    void set_select_item(int state);

private:
    QComboBox* m_pCombo = nullptr;   // not owned
    QList<bool> m_checked;
    QList<QVariant> m_data;
    QList<QCheckBox*> m_boxes;
    QStringList m_texts;
};
