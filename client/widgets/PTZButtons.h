#pragma once
// The PTZ direction pad: eight ring sectors around a round centre button, each a CPushButton
// that reports press (action 0) and release (action 1) with its command code. All nine
// cover the whole pad and are cut to shape by masks, so one picture of the whole pad per
// state paints every button.

#include <QPoint>
#include <QPolygon>
#include <QSize>
#include <QToolButton>
#include <QVector>
#include <QWidget>

class CPushButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CPushButton(QWidget* parent = nullptr);

    void SetId(int code);
    void emitChecked(bool checked);
    bool HasId() const { return m_bHasId; }
    int Id() const { return m_nId; }

signals:
    void sig_btnClick(int code, int action);
    void sig_btnChecked(bool bcheck);

public slots:
    void setChecked(bool bcheck);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetBold(bool bold);

    bool m_bHasId = false;
    int m_nId = 0;
};

class CPTZButtons : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPadSide = 127;
    static constexpr int kCentre = 62;
    static constexpr int kOuterRadius = 62;
    static constexpr int kInnerRadius = 25;

    explicit CPTZButtons(QWidget* parent = nullptr);

    // The sixteen ring points at k x 22.5 degrees clockwise from straight up (k = 0..15),
    // exactly symmetric around the centre.
    static QVector<QPoint> RingPoints(QPoint centre, int radius);
    // Mask of the sector whose middle lies at step k (0 up, 2 up-right, ... 14 up-left).
    static QPolygon SectorPolygon(int k);
    static QPolygon CentrePolygon();

    CPushButton* m_btnUp = nullptr;
    CPushButton* m_btnUpRight = nullptr;
    CPushButton* m_btnUpLeft = nullptr;
    CPushButton* m_btnRight = nullptr;
    CPushButton* m_btnDown = nullptr;
    CPushButton* m_btnDownLeft = nullptr;
    CPushButton* m_btnDownRight = nullptr;
    CPushButton* m_btnLeft = nullptr;
    CPushButton* m_btnCenter = nullptr;

private:
    CPushButton* MakeButton(const QPolygon& mask);

    QSize m_padSize{kPadSide, kPadSide};
};
