#include "widgets/PopupHold.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

const char kWarningPopup[] = "mireoWarningPopup";
const char kHoldName[] = "popupHold";
constexpr int kPollMs = 100;

// The held-back show of one owner; a child of the owner, so it goes with it.
class CHeldShow : public QTimer
{
public:
    explicit CHeldShow(QWidget* owner)
        : QTimer(owner)
    {
        setObjectName(QString::fromLatin1(kHoldName));
        setInterval(kPollMs);
        connect(this, &QTimer::timeout, this, [this] {
            if (OperatorPopupOpen())
                return;
            stop();
            const std::function<void()> run = std::move(m_show);
            deleteLater();
            if (run)
                run();
        });
    }
    std::function<void()> m_show;
};

CHeldShow* HeldShowOf(QWidget* owner)
{
    for (QObject* child : owner->children())
        if (child->objectName() == QLatin1String(kHoldName))
            if (auto* held = dynamic_cast<CHeldShow*>(child))
                if (held->isActive())
                    return held;
    return nullptr;
}

}  // namespace

void MarkWarningPopup(QWidget* popup)
{
    if (popup)
        popup->setProperty(kWarningPopup, true);
}

bool OperatorPopupOpen()
{
    // The active pop-up is the top of Qt's pop-up stack; one of our own warnings there is no
    // reason to wait, an operator's pop-up under it is (it closes when the warning goes).
    const QWidget* popup = QApplication::activePopupWidget();
    if (!popup)
        return false;
    if (!popup->property(kWarningPopup).toBool())
        return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != popup && w->isVisible() && w->windowType() == Qt::Popup && !w->property(kWarningPopup).toBool())
            return true;
    return false;
}

bool ShowWhenNoPopup(QWidget* owner, std::function<void()> show)
{
    if (!owner || !show)
        return false;
    if (!OperatorPopupOpen()) {
        DropHeldShow(owner);
        show();
        return true;
    }
    CHeldShow* held = HeldShowOf(owner);
    if (!held)
        held = new CHeldShow(owner);
    held->m_show = std::move(show);
    held->start();
    return false;
}

void DropHeldShow(QWidget* owner)
{
    if (!owner)
        return;
    if (CHeldShow* held = HeldShowOf(owner)) {
        held->stop();
        held->m_show = nullptr;
        held->deleteLater();
    }
}
