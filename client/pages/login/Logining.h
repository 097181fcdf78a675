#pragma once
// "Loading" splash: the skin's background, a spinning busy indicator and the painted words
// "loading...", with a wait cursor and no controls. The main window shows it modally and
// closes it (CLoginingHolder).

#include <QDialog>
#include <QPixmap>

class CWaitingDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class CLogining : public QDialog
{
    Q_OBJECT
public:
    explicit CLogining(QWidget* parent = nullptr);
    ~CLogining() override;

    // Colour of the painted text under a skin style: light grey under style 1, else invalid
    // (the painter's default pen).
    static QColor TextColourForStyle(int nStyle);

    QLabel* labGif = nullptr;
    QLabel* labtext = nullptr;
    CWaitingDialog* waiting = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_container = nullptr;
    QGridLayout* gridLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QPixmap background;
};

// What the main window's login and loginquit slots do with the splash: Show creates it without
// a parent, sizes it 754 x 478 and runs it modally (returning when it is closed); Quit closes
// and deletes the one held, and does nothing when none is held.
class CLoginingHolder
{
public:
    CLoginingHolder() = default;
    ~CLoginingHolder();
    CLoginingHolder(const CLoginingHolder&) = delete;
    CLoginingHolder& operator=(const CLoginingHolder&) = delete;

    void Show();
    void Quit();
    CLogining* Held() const { return m_splash; }

private:
    CLogining* m_splash = nullptr;
};
