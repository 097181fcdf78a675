/*
 * Builds a round control from nine full-size buttons stacked on each other and turns mouse presses
 * into command codes. The CPTZButtons constructor computes polygons on a common 16-step ring,
 * MakeButton turns each into a mask, and SetId then gives each button its code. After that the
 * buttons work on their own: their mouse handlers emit sig_btnClick, which the pad itself does not
 * connect, so its user connects to the public button members.
 */
#include "widgets/PTZButtons.h"

#include "core/AppContext.h"

#include <QMouseEvent>
#include <QRegion>

#include <cmath>

// ---- CPushButton ----------------------------------------------------------------------------

CPushButton::CPushButton(QWidget* parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Through this connection one emitChecked call both informs outside listeners and updates the
    // button itself.
    connect(this, &CPushButton::sig_btnChecked, this, &CPushButton::setChecked);
}

void CPushButton::SetId(int code)
{
    m_nId = code;
    // A separate flag is needed because 0 is a valid code (the up button has it); without an id,
    // clicks are not reported.
    m_bHasId = true;
}

void CPushButton::emitChecked(bool checked)
{
    emit sig_btnChecked(checked);
}

// Hides the base slot, which is not virtual: a call through a QToolButton pointer changes the
// state but not the bold font.
void CPushButton::setChecked(bool bcheck)
{
    SetBold(bcheck);
    QToolButton::setChecked(bcheck);
}

void CPushButton::SetBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void CPushButton::mousePressEvent(QMouseEvent* event)
{
    QToolButton::mousePressEvent(event);
    SetBold(true);
    if (m_bHasId)
        emit sig_btnClick(m_nId, 0);
}

void CPushButton::mouseReleaseEvent(QMouseEvent* event)
{
    QToolButton::mouseReleaseEvent(event);
    SetBold(false);
    if (m_bHasId)
        emit sig_btnClick(m_nId, 1);
}

// ---- CPTZButtons ----------------------------------------------------------------------------

QVector<QPoint> CPTZButtons::RingPoints(QPoint c, int rho)
{
    QVector<QPoint> pts(16);
    pts[0] = QPoint(c.x(), c.y() - rho);
    pts[4] = QPoint(c.x() + rho, c.y());
    pts[8] = QPoint(c.x(), c.y() + rho);
    pts[12] = QPoint(c.x() - rho, c.y());
    // The first quadrant's offsets, mirrored into the other three so the ring is symmetric.
    for (int k = 1; k <= 3; ++k) {
        // With rho = 62 and k = 2 both offsets are 43.8, rounded to 44, so around (62, 62) point 2
        // is (106, 18) and point 14 is (18, 18).
        const double theta = k * 22.5 * M_PI / 180.0;
        const int dx = static_cast<int>(std::lround(rho * std::sin(theta)));
        const int dy = static_cast<int>(std::lround(rho * std::cos(theta)));
        pts[k] = QPoint(c.x() + dx, c.y() - dy);        // up-right quadrant
        pts[8 - k] = QPoint(c.x() + dx, c.y() + dy);    // down-right
        pts[8 + k] = QPoint(c.x() - dx, c.y() + dy);    // down-left
        pts[16 - k] = QPoint(c.x() - dx, c.y() - dy);   // up-left
    }
    return pts;
}

QPolygon CPTZButtons::SectorPolygon(int k)
{
    const QPoint c(kCentre, kCentre);
    const QVector<QPoint> outer = RingPoints(c, kOuterRadius);
    const QVector<QPoint> inner = RingPoints(c, kInnerRadius);
    // Adding 15 rather than subtracting 1 keeps the index from going negative: k = 0 gives before
    // = 15 and after = 1.
    const int before = (k + 15) % 16, after = (k + 1) % 16;
    QPolygon poly;
    // Clockwise along the outer ring, then back along the inner one, so the outline does not cross
    // itself.
    poly << outer[before] << outer[k] << outer[after] << inner[after] << inner[k] << inner[before];
    return poly;
}

QPolygon CPTZButtons::CentrePolygon()
{
    return QPolygon(RingPoints(QPoint(kCentre, kCentre), kInnerRadius));
}

CPTZButtons::CPTZButtons(QWidget* parent)
    : QWidget(parent)
{
    const QString res = CAppContext::GetInstance()->m_Settings.m_strSkinPath;
    setStyleSheet(QStringLiteral("QToolButton{background-image:url(%1);} "
                                 "QToolButton:hover{background-image:url(%2);} "
                                 "QToolButton:pressed,QToolButton:checked{background-image:url(%3);}")
                      .arg(res + QStringLiteral("/LiveView/1234567.png"),
                           res + QStringLiteral("/LiveView/12345678.png"),
                           res + QStringLiteral("/LiveView/123456789.png")));
    resize(m_padSize);
    setFixedSize(m_padSize);

    // Created clockwise from straight up; the sector of step k spans k +- 1 steps of 22.5.
    m_btnUp = MakeButton(SectorPolygon(0));
    m_btnUpRight = MakeButton(SectorPolygon(2));
    m_btnRight = MakeButton(SectorPolygon(4));
    m_btnDownRight = MakeButton(SectorPolygon(6));
    m_btnDown = MakeButton(SectorPolygon(8));
    m_btnDownLeft = MakeButton(SectorPolygon(10));
    m_btnLeft = MakeButton(SectorPolygon(12));
    m_btnUpLeft = MakeButton(SectorPolygon(14));
    m_btnCenter = MakeButton(CentrePolygon());

    // Codes do not follow the ring steps: left is step 12 but code 2.
    m_btnUp->SetId(0);
    m_btnLeft->SetId(2);
    m_btnRight->SetId(3);
    m_btnDown->SetId(1);
    m_btnUpLeft->SetId(32);
    m_btnUpRight->SetId(33);
    m_btnDownLeft->SetId(34);
    m_btnDownRight->SetId(35);
    m_btnCenter->SetId(67);
}

CPushButton* CPTZButtons::MakeButton(const QPolygon& mask)
{
    CPushButton* b = new CPushButton(this);
    b->setGeometry(0, 0, kPadSide, kPadSide);
    b->setFixedSize(m_padSize);
    // The mask also limits mouse input, so a press reaches the button whose shape lies under the
    // pointer although all nine overlap.
    b->setMask(QRegion(mask, Qt::OddEvenFill));
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton{border: 1px outset rgb(19, 19, 19);}"));
    return b;
}
