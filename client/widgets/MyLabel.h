#pragma once
// A label that paints its text itself, centred, in the skin's text colour (the main
// window's clock).
//
// The clock lies over the top-right grid window, where pictures play. Were it a child widget,
// Qt would repaint it, and what lies under it from the main window down, with every picture of
// that window. So it is a window of its own, embedded in the main window's (`EmbedIn`), with a
// backing store of its own: it is painted only when its text changes, and the pictures under it
// are the grid window's alone. Only its text shows (the window's shape), on a rim of a
// contrasting colour so that it reads over any picture.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class CMyLabel : public QWidget
{
    Q_OBJECT
public:
    explicit CMyLabel(QWidget* parent = nullptr);

    // Makes this label, a window of its own, a child window of `host`'s window, kept above the
    // host's other child windows (a playing grid window's among them).
    void EmbedIn(QWidget* host);
    // Steps aside (hides) while a shown widget of the named class lies under it, and comes back
    // when none does: the clock lies where the grid's floating title shows its buttons over the
    // top-right window, and a window of its own would cover them and take their clicks.
    void YieldTo(const char* className);
    // Shows the label where no such widget lies under it (after a new geometry).
    void ShowUnlessYielding();
    bool IsYielding() const { return m_bYielding; }
    // Stores the text and repaints at once.
    void SetText(const QString& text);
    QString GetText() const { return m_strText; }
    static QColor TextColour(int style);
    // The edge around the text's strokes.
    static QColor EdgeColour(int style);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFont TextFont() const;
    void UpdateYield();
    // The window's shape: the text's strokes, with any digits in their places, widened by a
    // pixel on every side.
    void UpdateShape();

    QString m_strText;
    QByteArray m_yieldClass;
    QList<QPointer<QWidget>> m_yieldTo;
    bool m_bYielding = false;
    // what the window's shape was made for: the text with its digits as zeros, the size
    bool m_shaped = false;
    QString m_shapePattern;
    QSize m_shapeSize;
};
