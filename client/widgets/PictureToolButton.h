#pragma once
// Launcher tile of the new-tab page: a picture scaled into 70 x 70 with its caption below
// and a soft background while the pointer is over it. Paints nothing without a picture.

#include <QString>
#include <QToolButton>
#include <QVariant>

class QVariantAnimation;

class CPictureToolButton : public QToolButton
{
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 40;

    explicit CPictureToolButton(QWidget* parent = nullptr);

    bool IsHovered() const { return m_bHovered; }
    const QString& Caption() const { return m_strCaption; }
    const QString& ImagePath() const { return m_strImage; }
    // Caption font: the dark skin's family, otherwise "宋体", or "Arial" for any language
    // index other than 0; point size 10, bold.
    static QFont CaptionFont(int style, int languageIndex);

signals:
    void sig_mouseleave();
    void sig_mousestay();

public slots:
    void slot_enterImageChanged(QVariant index);
    void slot_leaveImageChanged(QVariant index);
    void setText(const QString& text);
    void setImage(const QString& image);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bHovered = false;
    bool m_bOutside = true;
    // They only drive repaints while they run.
    QVariantAnimation* m_enterAnimation = nullptr;
    QVariantAnimation* m_leaveAnimation = nullptr;
    QString m_strCaption;
    QString m_strImage;
};
