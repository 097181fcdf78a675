#pragma once
// Tool button showing one of eight state pictures (normal, hover, click, disabled, and the
// same four when checked) with optional text colours, read from a picture INI file of the
// buttons folder.

#include <QStringList>
#include <QToolButton>

class CVideoPicButton : public QToolButton
{
    Q_OBJECT
public:
    enum State
    {
        Normal = 0, Hover, Click, Disabled, CheckNormal, CheckHover, CheckClick, CheckDisabled
    };

    explicit CVideoPicButton(QWidget* parent = nullptr);

    void SetButtonPicture(const QString& group, bool styleSheetMode, const QString& fileName);
    void SetPictures(const QStringList& pictures);
    void SetFontColors(const QStringList& colors);
    void SetState(int state);
    void SetButtonEnabled(bool enabled);

    const QStringList& Pictures() const { return m_Pictures; }
    // The state last shown; -1 before any.
    int ShownState() const { return m_nShownState; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void on_clicked(bool bcheck);

private:
    bool Checked() const { return m_bCheckPictures && isChecked(); }

    QStringList m_Pictures;
    QStringList m_FontColors;
    QString m_strButtonsPath;
    bool m_bHovered = false;
    bool m_bPressed = false;
    bool m_bCheckPictures = false;
    bool m_bFontColors = false;
    bool m_bStyleSheetMode = false;
    int m_nShownState = -1;
};
