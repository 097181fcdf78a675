#pragma once
// A label that paints its text itself, centred, in the skin's text colour (the main
// window's clock).

#include <QString>
#include <QWidget>

class CMyLabel : public QWidget
{
    Q_OBJECT
public:
    explicit CMyLabel(QWidget* parent = nullptr);

    // Stores the text and repaints at once.
    void SetText(const QString& text);
    QString GetText() const { return m_strText; }
    static QColor TextColour(int style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
};
