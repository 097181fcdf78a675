/*
 * Turns page titles into tab pictures or captions and lets a tab be dragged out of its strip. Each
 * paint first runs ConvertTitles, which moves converted titles from the tab text into the tab
 * data, so TabName and not tabText gives a tab's title. A press inside the strip sets the pressed
 * flag; moves above or below it then show a shrunken picture of the current page in a separate
 * window. The release reports the tab through EmitDrag and clears that state. The two subclasses
 * decide where a drag and an emptied strip lead.
 */
#include "mainframe/TabBars.h"

#include <QGridLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QTabWidget>
#include <QVariant>

#include "core/AppContext.h"
#include "core/InitLanguage.h"

namespace {

struct TitlePicture
{
    const char* key;
    int livePage;   // 1-4 for the live views, 0 otherwise
    const char* picture;
};

const TitlePicture kTitlePictures[] = {
    {"Main.new Tab", 0, "/TabImages/Home.png"},
    {"Main.Live View", 1, "/TabImages/Monitor_normal.png"},
    {"Main.Live View", 2, "/TabImages/Monitor_normal.png"},
    {"Main.Live View", 3, "/TabImages/Monitor_normal.png"},
    {"Main.Live View", 4, "/TabImages/Monitor_normal.png"},
    {"Main.Event", 0, "/TabImages/AlarmInfo_normal.png"},
    {"Main.Playback", 0, "/TabImages/playback_normal.png"},
    {"Main.E-Map", 0, "/TabImages/Map_normal.png"},
    {"Main.Log", 0, "/TabImages/VersionInfo_normal.png"},
    {"Main.User", 0, "/TabImages/UserManager_normal.png"},
    {"Main.Devices", 0, "/TabImages/DeviceManager_normal.png"},
    {"Main.Tour & Task", 0, "/TabImages/TourConfig_normal.png"},
    {"Main.Event CFG", 0, "/TabImages/AlarmConfig_normal.png"},
    {"Main.Record Plan", 0, "/TabImages/RecordPlan_normal.png"},
    {"Main.Device CFG", 0, "/TabImages/DeviceConfig_normal.png"},
};

// Page 2 of the live view gives the translated key plus " 2". PictureOfTitle compares this whole
// string, so a title that differs in a single character gets no picture.
QString TitleOf(const TitlePicture& t)
{
    QString title = TranslateText(QString::fromLatin1(t.key));
    if (t.livePage > 0)
        title += QLatin1Char(' ') + QString::number(t.livePage);
    return title;
}

// Both edges count as inside: with a strip 30 high, y = -1 and y = 31 are outside. Sideways moves
// do not count.
bool IsOutsideVertically(const QWidget* bar, const QPoint& pos)
{
    return pos.y() < 0 || pos.y() > bar->height();
}

}  // namespace

// Multiplying before dividing keeps the ratio in integers: 1200 x 800 becomes 300 x 200, 600 x 900
// becomes 200 x 300, and 200 x 100 stays as it is. An empty size gives an invalid QSize, which
// tells mouseMoveEvent not to scale.
QSize DragPictureSize(const QSize& s)
{
    const int w = s.width(), h = s.height();
    if (w <= 0 || h <= 0)
        return QSize();
    if (w < h) {
        const int nh = std::min(h, 300);
        return QSize(w * nh / h, nh);
    }
    const int nw = std::min(w, 300);
    return QSize(nw, h * nw / w);
}

CPaintedTabBar::CPaintedTabBar(QWidget* parent, const QString& dragSheet)
    : QTabBar(parent)
{
    // Without a parent this is a window of its own that can follow the pointer out of the strip;
    // no parent deletes it, so the destructor must.
    m_pDragWindow = new QWidget(nullptr, Qt::FramelessWindowHint);
    m_pDragWindow->setStyleSheet(dragSheet);
    auto* layout = new QGridLayout(m_pDragWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pDragLabel = new QLabel(m_pDragWindow);
    m_pDragLabel->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pDragLabel);
    m_pDragWindow->hide();
    setIconSize(QSize(100, 64));
}

CPaintedTabBar::~CPaintedTabBar()
{
    delete m_pDragWindow;
}

QSize CPaintedTabBar::sizeHint() const
{
    // Uses the number given to SetTabCount, not count(): 5 visible tabs ask for 500 pixels however
    // many the bar holds.
    return QSize(100 * m_nTabCount, CAppContext::GetInstance()->m_Skin.m_nTabHeight);
}

QString CPaintedTabBar::TabName(int index) const
{
    const QString data = tabData(index).toString();
    return data.isEmpty() ? tabText(index) : data;
}

QString CPaintedTabBar::PictureOfTitle(const QString& title)
{
    for (const TitlePicture& t : kTitlePictures) {
        if (TitleOf(t) == title)
            return QString::fromLatin1(t.picture);
    }
    return QString();
}

void CPaintedTabBar::ConvertTitles()
{
    CAppContext* ctx = CAppContext::GetInstance();
    if (ctx->m_Settings.m_nStyle != 2) {
        // A caption shows its "&" ("Tour & Task"); the title moves into the tab data as in the
        // light skin, so the doubled "&" of the caption never reaches the page names.
        for (int i = 0; i < count(); ++i) {
            const QString text = tabText(i);
            // Filled data marks a tab already converted. Without this test each paint would double
            // the "&" of "Tour && Task" again and overwrite the title kept in the data.
            if (!text.contains(QLatin1Char('&')) || !tabData(i).toString().isEmpty())
                continue;
            setTabData(i, QVariant(text));
            setTabText(i, QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
        }
        return;
    }
    for (int i = 0; i < count(); ++i) {
        const QString text = tabText(i);
        // In this skin an empty text marks a converted tab, so later paints do not build its
        // pixmap again.
        if (text.isEmpty())
            continue;
        const QString picture = PictureOfTitle(text);
        if (picture.isEmpty())
            continue;
        setTabData(i, QVariant(text));
        setTabText(i, QString());
        setTabIcon(i, QIcon(ctx->MakeTabPixmap(ctx->m_Settings.m_strSkinPath + picture, text)));
    }
}

void CPaintedTabBar::paintEvent(QPaintEvent* event)
{
    for (int i = 0; i < count(); ++i) {
        if (QWidget* button = tabButton(i, QTabBar::RightSide)) {
            button->move(button->x(), 5);
            button->setToolTip(QString());
        }
    }
    ConvertTitles();
    QTabBar::paintEvent(event);
}

void CPaintedTabBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->pos();
    if (p.x() > 0 && p.x() < width() && p.y() > 0 && p.y() < height())
        m_bPressed = true;
    QTabBar::mousePressEvent(event);
}

void CPaintedTabBar::mouseMoveEvent(QMouseEvent* event)
{
    const int cur = currentIndex();
    if (cur >= 0)
        setTabTextColor(cur, QColor(58, 78, 173, 255));
    const QString newTab = TranslateText(QStringLiteral("Main.new Tab"));
    if (m_bPressed && cur >= 0 && IsOutsideVertically(this, event->pos()) && tabText(cur) != newTab) {
        setCursor(Qt::SizeAllCursor);
        auto* owner = qobject_cast<QTabWidget*>(parentWidget());
        QWidget* page = owner ? owner->currentWidget() : nullptr;
        QPixmap picture = page ? page->grab() : QPixmap();
        const QSize size = DragPictureSize(picture.size());
        if (size.isValid())
            picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_pDragLabel->setPixmap(picture);
        m_pDragWindow->show();
        m_pDragWindow->move(event->globalPos());
    }
    QTabBar::mouseMoveEvent(event);
}

void CPaintedTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    const int c = currentIndex();
    const QString newTab = TranslateText(QStringLiteral("Main.new Tab"));
    if (c >= 0 && IsOutsideVertically(this, event->pos()) && tabText(c) != newTab &&
        tabData(c).toString() != newTab) {
        // The receiver may take the tab out during this call, so count() is read afterwards. Then
        // the left neighbour becomes current: c = 3 selects 2, c = 0 selects 0.
        EmitDrag(c, event->globalPos());
        if (count() > 0)
            setCurrentIndex(c > 0 ? c - 1 : 0);
    }
    m_bPressed = false;
    m_pDragWindow->hide();
    unsetCursor();
    QTabBar::mouseReleaseEvent(event);
    // Comes last, after QTabBar has handled the release, because ChildTabBar hides its parent
    // widget here.
    if (count() == 0)
        OnNoTabLeft();
}

FatherTabBar::FatherTabBar(QWidget* parent)
    : CPaintedTabBar(parent, QStringLiteral("QWidget{background-color:rgba(255,255,255,100%);border:0px none;} "
                                            "QLabel{border:0px none;}"))
{
}

ChildTabBar::ChildTabBar(QWidget* parent)
    : CPaintedTabBar(parent, QStringLiteral("QWidget{background-color:rgba(255,255,255,50%)};"))
{
}
