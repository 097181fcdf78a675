/*
 * Lets the user adjust four picture values with sliders and passes each change on at once. A moved
 * slider runs its slot, which hands all four current values through Send to CMonitorHandle. In the
 * other direction the main window's sig_setColor reaches slot_SetColorPose, which moves the
 * sliders. LoadWindowColor starts that for a playing window, or puts the sliders to neutral for an
 * idle one.
 */
#include "pages/liveview/ImageAdjustDialog.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"

namespace {

QSlider* MakeSlider(QWidget* parent, const char* name)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setMinimumHeight(23);
    // QSlider clamps setValue to this range, so a value of 0 or 200 from outside shows as 1 or
    // 128.
    s->setRange(1, 128);
    s->setValue(CImageAdjustDialog::kNeutral);
    return s;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumHeight(23);
    return l;
}

}  // namespace

CImageAdjustDialog::CImageAdjustDialog(int page, QWidget* parent) : CTitleDialog(parent, true), m_nPage(page)
{
    // Created without a parent; adding it to m_contentLayout below hands it to that layout's
    // widget, which then deletes it with its children. That is why the destructor has nothing to
    // free.
    m_form = new QDialog;
    m_form->setObjectName(QStringLiteral("CImageAdjustDialog"));
    m_form->resize(311, 178);
    horizontalLayout = new QHBoxLayout(m_form);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    formLayout = new QFormLayout;
    formLayout->setSpacing(6);
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    labBrightness = MakeLabel(centralWidget, "labBrightness", TranslateText(QStringLiteral("LiveView.Brightness")));
    labhue = MakeLabel(centralWidget, "labhue", TranslateText(QStringLiteral("LiveView.Hue")));
    labContrast = MakeLabel(centralWidget, "labContrast", TranslateText(QStringLiteral("LiveView.Contrast")));
    labSaturation = MakeLabel(centralWidget, "labSaturation", TranslateText(QStringLiteral("LiveView.Saturation")));
    sldBrightness = MakeSlider(centralWidget, "sldBrightness");
    sldhue = MakeSlider(centralWidget, "sldhue");
    sldContrast = MakeSlider(centralWidget, "sldContrast");
    sldSaturation = MakeSlider(centralWidget, "sldSaturation");
    formLayout->addRow(labBrightness, sldBrightness);
    formLayout->addRow(labhue, sldhue);
    formLayout->addRow(labContrast, sldContrast);
    formLayout->addRow(labSaturation, sldSaturation);
    verticalLayout->addLayout(formLayout);
    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnReset = new QPushButton(TranslateText(QStringLiteral("LiveView.Reset")), centralWidget);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnReset->setMinimumSize(75, 23);
    btnQuit = new QPushButton(TranslateText(QStringLiteral("LiveView.Quit")), centralWidget);
    btnQuit->setObjectName(QStringLiteral("btnQuit"));
    btnQuit->setMinimumSize(75, 23);
    horizontalLayout_2->addWidget(btnReset);
    horizontalLayout_2->addWidget(btnQuit);
    verticalLayout->addLayout(horizontalLayout_2);
    horizontalLayout->addWidget(centralWidget);
    m_contentLayout->addWidget(m_form);
    SetTitle(TranslateText(QStringLiteral("LiveView.Image Adjust")));

    // Connected only after MakeSlider has set the neutral values, so building the dialog sends
    // nothing.
    connect(sldBrightness, &QSlider::valueChanged, this, &CImageAdjustDialog::slot_ColorChanged);
    connect(sldhue, &QSlider::valueChanged, this, &CImageAdjustDialog::slot_HueChanged);
    connect(sldContrast, &QSlider::valueChanged, this, &CImageAdjustDialog::slot_ContrastChanged);
    connect(sldSaturation, &QSlider::valueChanged, this, &CImageAdjustDialog::slot_SaturationChanged);
    connect(btnReset, &QPushButton::clicked, this, &CImageAdjustDialog::slot_btnResetclick);
    connect(btnQuit, &QPushButton::clicked, this, &CImageAdjustDialog::slot_btnQuitclick);
    // Tried only here: a dialog built before the main window exists can still send values, but
    // gets none back through this signal.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        connect(w, &FatherTabWidget::sig_setColor, this, &CImageAdjustDialog::slot_SetColorPose);
}

CImageAdjustDialog::~CImageAdjustDialog() = default;

// The order is brightness, contrast, saturation, hue, which differs from the form's rows, where
// hue is second. All four are plain ints, so the compiler does not notice a swap.
void CImageAdjustDialog::Send(int brightness, int contrast, int saturation, int hue)
{
    CMonitorHandle::GetInstance()->SetColor(brightness, contrast, saturation, hue);
}

// The facade takes the four values together, so this slot and its three siblings combine the
// changed value with the current positions of the other sliders.
void CImageAdjustDialog::slot_ColorChanged(int value)
{
    Send(value, sldContrast->value(), sldSaturation->value(), sldhue->value());
}

void CImageAdjustDialog::slot_ContrastChanged(int value)
{
    Send(sldBrightness->value(), value, sldSaturation->value(), sldhue->value());
}

void CImageAdjustDialog::slot_SaturationChanged(int value)
{
    Send(sldBrightness->value(), sldContrast->value(), value, sldhue->value());
}

void CImageAdjustDialog::slot_HueChanged(int value)
{
    Send(sldBrightness->value(), sldContrast->value(), sldSaturation->value(), value);
}

// Each slider not yet at 64 sends through its own slot as it moves, so a reset from brightness 80
// and contrast 70 first sends 64 with 70, then 64 with 64.
void CImageAdjustDialog::slot_btnResetclick()
{
    sldBrightness->setValue(kNeutral);
    sldContrast->setValue(kNeutral);
    sldSaturation->setValue(kNeutral);
    sldhue->setValue(kNeutral);
    // setValue emits nothing when the value stays the same, so this call makes sure neutral goes
    // out even if the sliders already stood there.
    Send(kNeutral, kNeutral, kNeutral, kNeutral);
}

// The changes went out while the sliders moved, so closing neither saves nor reverts anything.
void CImageAdjustDialog::slot_btnQuitclick()
{
    close();
}

// Takes its arguments in the same order as Send.
void CImageAdjustDialog::slot_SetColorPose(int nlight, int nContrast, int nsaturation, int nHue)
{
    sldBrightness->setValue(nlight);
    sldContrast->setValue(nContrast);
    sldSaturation->setValue(nsaturation);
    sldhue->setValue(nHue);
}

// An index outside the page or a window without state leaves the sliders untouched.
void CImageAdjustDialog::LoadWindowColor(int window)
{
    if (window < 0 || window >= CWindowTable::kWndPerPage)
        return;
    CWindowState* state = CAppContext::GetInstance()->GetLiveWndState(m_nPage, window);
    if (!state)
        return;
    // Only asks for the values; the sliders keep their old positions here until slot_SetColorPose
    // sets them.
    if (state->m_nPlayState == 1) {
        CMonitorHandle::GetInstance()->GetColor(state);
        return;
    }
    // An idle window: the sliders go back to neutral without telling any device.
    const QSignalBlocker b1(sldBrightness), b2(sldContrast), b3(sldSaturation), b4(sldhue);
    // The blockers are named locals so that they last to the end of the function; the sliders
    // still redraw, but their slots do not run.
    sldBrightness->setValue(kNeutral);
    sldContrast->setValue(kNeutral);
    sldSaturation->setValue(kNeutral);
    sldhue->setValue(kNeutral);
}
