/*
 * Holds the widget's state with its defaults, the setters that change it and the overridable
 * drawing steps. The rectangle and diameter from computeInnerRect are handed on to the later
 * steps, so a subclass that overrides it moves a donut's hole and the text together.
 */
#pragma once
// A value within a range drawn as a filled circle segment (donut, pie or line) with the value
// as text in the middle. Every drawing step is virtual so a subclass can change one of them.

#include <QGradientStops>
#include <QWidget>

class QPainter;

class QRoundProgressBar : public QWidget
{
    Q_OBJECT
public:
    enum DisplayStyle { Donut = 0, Pie = 1, Line = 2 };

    explicit QRoundProgressBar(QWidget* parent = nullptr);

    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    double value() const { return m_value; }
    int displayStyle() const { return m_nDisplayStyle; }
    double startAngle() const { return m_startAngle; }
    double outlineWidth() const { return m_outlineWidth; }
    double arcWidth() const { return m_arcWidth; }
    const QGradientStops& arcColors() const { return m_arcColors; }
    const QString& textFormat() const { return m_strFormat; }
    int textDecimals() const { return m_nDecimals; }
    int formatFlags() const { return m_nFormatFlags; }
    // True from a change of the arc colours, or of range or angle while colours are set, until the
    // next paint rebuilds the gradient.
    bool isArcBrushStale() const { return m_bRebuildBrush; }

    void setDisplayStyle(int style);
    void setStartAngle(double angle);
    void setOutlineWidth(double width);
    void setArcWidth(double width);
    void setArcColors(const QGradientStops& stops);
    void setTextFormat(const QString& format);
    void clearTextFormat();
    void setTextDecimals(int count);
    float innerRatio() const { return m_innerRatio; }
    void setInnerRatio(float ratio) { m_innerRatio = ratio; }

    QSize minimumSizeHint() const override { return QSize(32, 32); }
    // Asks layouts for a square, since the circle's diameter is the smaller side.
    int heightForWidth(int width) const override { return width; }
    bool hasHeightForWidth() const override { return true; }

public slots:
    void setRange(double min, double max);
    void setMinimum(double min);
    void setMaximum(double max);
    void setValue(double val);
    void setValue(int val);

protected:
    void paintEvent(QPaintEvent* event) override;

    virtual void paintBackdrop(QPainter& p, const QRectF& baseRect);
    virtual void paintBase(QPainter& p, const QRectF& baseRect, const QRectF& innerRect);
    virtual void paintValue(QPainter& p, const QRectF& baseRect, double value, double arcLength,
                            const QRectF& innerRect, double innerDiameter);
    virtual void computeInnerRect(const QRectF& baseRect, double outerDiameter, QRectF& innerRect,
                                  double& innerDiameter);
    virtual void paintInnerCircle(QPainter& p, const QRectF& innerRect);
    virtual void paintValueText(QPainter& p, const QRectF& innerRect, double innerDiameter, double value);

public:
    virtual QString valueText(double value) const;

protected:
    // Runs after a change of format or decimals. An override has to call this base version, which
    // sets the flags valueText depends on and asks for the repaint.
    virtual void textFormatChanged();

private:
    void rebuildArcBrush();

    double m_min = 0;
    double m_max = 100;
    double m_value = 25;
    // Diameter of the hole as a share of the outer diameter; the Line style takes its inner size
    // from the outline width instead.
    float m_innerRatio = 0.75f;
    // Degrees counter-clockwise from three o'clock, so 90 starts the arc at the top.
    double m_startAngle = 90;
    int m_nDisplayStyle = Donut;
    double m_outlineWidth = 1;
    double m_arcWidth = 1;
    QGradientStops m_arcColors;
    bool m_bRebuildBrush = false;
    QString m_strFormat = QStringLiteral("%p%");
    int m_nDecimals = 1;
    // Has to match the default format above: 2 is the bit for "%p", and the constructor does not
    // work the flags out.
    int m_nFormatFlags = 2;
};
