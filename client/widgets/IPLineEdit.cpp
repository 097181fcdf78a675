/*
 * Edits an IPv4 address in four small line edits laid over an outer one, and orders table cells by
 * address. The outer edit hands its own focus to the first field and filters the events of all
 * four, moving the focus on as fields fill up. It also positions the fields whenever it paints.
 * The table cell turns both texts into numbers and compares those.
 */
#include "widgets/IPLineEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegExpValidator>

COneIPLineEdit::COneIPLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignHCenter);
    setMaxLength(3);
    setMinimumSize(25, 20);
    setStyleSheet(QStringLiteral("QLineEdit{border:none;padding-left:0px;}"));
    // The three branches together admit 0 to 255: 255 matches the first, 249 the second, 199 and 7
    // the third, while 256 matches none.
    setValidator(new QRegExpValidator(QRegExp(QStringLiteral("(2[0-5]{2}|2[0-4][0-9]|1?[0-9]{1,2})"), Qt::CaseSensitive), this));
}

CIPLineEdit::CIPLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    for (auto*& edit : octetEdits) {
        edit = new COneIPLineEdit(this);
        edit->installEventFilter(this);
    }
}

// The caller keeps value within 0 to 255, as a validator does not check text set from code.
bool CIPLineEdit::SetOctet(int value, int index)
{
    if (index < 0 || index > 3)
        return false;
    octetEdits[index]->setText(QString::number(value));
    return true;
}

// An empty field reads as 0, so HasEmptyOctet is needed to tell it from a typed 0; -1 means a bad
// index.
qint64 CIPLineEdit::GetOctet(int index) const
{
    if (index < 0 || index > 3)
        return -1;
    return octetEdits[index]->text().toLongLong();
}

QString CIPLineEdit::GetIPText() const
{
    QStringList parts;
    for (const auto* edit : octetEdits)
        parts << edit->text();
    return parts.join(QLatin1Char('.'));
}

bool CIPLineEdit::HasEmptyOctet() const
{
    for (const auto* edit : octetEdits) {
        if (edit->text().isEmpty())
            return true;
    }
    return false;
}

bool CIPLineEdit::IsOctetComplete(const QString& t)
{
    if (t.size() >= 3)
        return true;
    // Another digit fits only up to "25": "25" can still become 250 to 255, but "26" would be at
    // least 260 and "30" at least 300. A single digit can always take a second one.
    if (t.size() == 2)
        return t[0] > QLatin1Char('2') || (t[0] == QLatin1Char('2') && t[1] > QLatin1Char('5'));
    return false;
}

int CIPLineEdit::IndexOf(const QObject* object) const
{
    for (int i = 0; i < 4; ++i) {
        if (octetEdits[i] == object)
            return i;
    }
    return -1;
}

bool CIPLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    const int k = IndexOf(watched);
    if (k < 0)
        return false;
    COneIPLineEdit* field = octetEdits[k];
    switch (event->type()) {
    case QEvent::FocusIn:
        field->selectAll();
        // True ends the event here, so the field's own focusInEvent does not run.
        return true;
    case QEvent::KeyPress:
        // Cleared before the key reaches the field, so typing 5 over a lone 0 gives "5" and not
        // "05".
        if (field->text() == QLatin1String("0"))
            field->clear();
        return false;
    case QEvent::KeyRelease:
        // Checked on release, when the digit from the press is already in the text. The last field
        // has no successor and keeps the focus.
        if (k < 3 && IsOctetComplete(field->text()))
            octetEdits[k + 1]->setFocus();
        return false;
    default:
        return false;
    }
}

void CIPLineEdit::focusInEvent(QFocusEvent*)
{
    octetEdits[0]->setFocus();
}

void CIPLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    const int w = width();
    const int h = height();
    // The 5 pixels are the two outer edges and three gaps. At a width of 125 each field is 30
    // wide, they start at 1, 32, 63 and 94, and the dots fall in the gaps at 31, 62 and 93.
    const int seg = (w - 5) / 4;
    for (int i = 0; i < 4; ++i) {
        octetEdits[i]->setFrame(false);
        octetEdits[i]->setGeometry(seg * i + i + 1, 1, seg, h - 2);
    }
    QPainter painter(this);
    painter.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (int i = 0; i < 3; ++i)
        painter.drawPoint((i + 1) * seg + i + 1, h / 2 + 4);
}

CIPTableWidgetItem::CIPTableWidgetItem(const QString& text)
    : QTableWidgetItem(text)
{
}

qint64 CIPTableWidgetItem::IPToValue(const QString& text)
{
    qint64 octets[4] = {0, 0, 0, 0};
    int current = 0;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            octets[current] = octets[current] * 10 + (c.unicode() - '0');
            // Refused at once: a long digit run would overflow the accumulator.
            if (octets[current] > 255)
                return -1;
        } else if (c == QLatin1Char('.')) {
            // Tested before the next digit is stored, so current stays a valid index into octets.
            if (++current > 3)
                return -1;
        } else {
            return -1;
        }
    }
    return octets[0] * 16777216 + octets[1] * 65536 + octets[2] * 256 + octets[3];
}

bool CIPTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    const qint64 a = IPToValue(text());
    const qint64 b = IPToValue(other.text());
    if (a == -1 && b == -1)
        return QTableWidgetItem::operator<(other);
    return a < b;
}
