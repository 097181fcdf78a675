#pragma once
// Picture button and double-click controls placed in forms as promoted widgets.
// CIconButton cuts its icon from a strip of four equal frames: 0 at rest in the dark skin,
// 1 hover (and a checked button after a click), 2 pressed, 3 at rest in the other skins.

#include <QLabel>
#include <QPushButton>
#include <QString>

class CIconButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int kFrames = 4;

    explicit CIconButton(QWidget* parent = nullptr);

    void SetIconName(const QString& path);
    // Frame shown at rest: 0 in the dark skin (style 1), 3 otherwise.
    int NormalFrame() const { return m_nNormalFrame; }
    // Frame last shown, -1 before a strip is given.
    int ShownFrame() const { return m_nShownFrame; }

public slots:
    void btnclick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ShowFrame(int frame);

    QString m_strIconName;
    bool m_bHover = false;
    bool m_bIconSet = false;
    int m_nNormalFrame = 3;
    int m_nShownFrame = -1;
};

class CDoubleButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CDoubleButton(QWidget* parent = nullptr);

signals:
    void doubleclick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class CDoubleLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CDoubleLabel(QWidget* parent = nullptr);

signals:
    void sig_openedit();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
