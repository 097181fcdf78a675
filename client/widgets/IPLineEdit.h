#pragma once
// IPv4 address input (four octet fields with painted dots; the focus moves on by itself once a
// field cannot take another digit) and the table cell that orders addresses by value.

#include <QLineEdit>
#include <QTableWidgetItem>

class COneIPLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit COneIPLineEdit(QWidget* parent = nullptr);
};

class CIPLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CIPLineEdit(QWidget* parent = nullptr);

    bool SetOctet(int value, int index);
    qint64 GetOctet(int index) const;
    QString GetIPText() const;
    bool HasEmptyOctet() const;
    COneIPLineEdit* OctetEdit(int index) const { return index >= 0 && index < 4 ? octetEdits[index] : nullptr; }

    // Whether a field holding this text can take no further digit.
    static bool IsOctetComplete(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int IndexOf(const QObject* object) const;

    COneIPLineEdit* octetEdits[4] = {};
};

class CIPTableWidgetItem : public QTableWidgetItem
{
public:
    explicit CIPTableWidgetItem(const QString& text);

    bool operator<(const QTableWidgetItem& other) const override;

    // Value of a dotted IPv4 text (o0.o1.o2.o3 as one unsigned 32-bit number); -1 when the
    // text is not an address: a character other than digits and dots, a group above 255, or
    // more than four groups. Empty and missing groups count as 0.
    static qint64 IPToValue(const QString& text);
};
