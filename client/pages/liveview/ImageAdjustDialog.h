#pragma once
// Brightness, contrast, saturation and hue of the picture in the active window of a live page.
// Values go out through the video facade; values read from the device come back through the
// main window's colour signal, which reaches the dialog of every page.

#include "widgets/TitleDialog.h"

class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QWidget;

class CImageAdjustDialog : public CTitleDialog
{
    Q_OBJECT
public:
    static constexpr int kNeutral = 64;

    CImageAdjustDialog(int page, QWidget* parent = nullptr);
    ~CImageAdjustDialog() override;

    void LoadWindowColor(int window);
    int Page() const { return m_nPage; }

    QSlider* sldBrightness = nullptr;
    QSlider* sldhue = nullptr;
    QSlider* sldContrast = nullptr;
    QSlider* sldSaturation = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnQuit = nullptr;

public slots:
    void slot_ColorChanged(int value);
    void slot_ContrastChanged(int value);
    void slot_SaturationChanged(int value);
    void slot_HueChanged(int value);
    void slot_btnResetclick();
    void slot_btnQuitclick();
    void slot_SetColorPose(int nlight, int nContrast, int nsaturation, int nHue);

private:
    void Send(int brightness, int contrast, int saturation, int hue);

    int m_nPage = 0;
    QDialog* m_form = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* labBrightness = nullptr;
    QLabel* labhue = nullptr;
    QLabel* labContrast = nullptr;
    QLabel* labSaturation = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
};
