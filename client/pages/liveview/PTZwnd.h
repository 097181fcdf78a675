#pragma once
// PTZ column of a live view page: the mouse PTZ switch, the direction pad, the speed, the lens
// buttons and the function pages (presets, tours, auto pan, scan, pattern, aux switch, auto
// focus). Every command acts on the page's active window while it plays; replies to the PTZ
// requests bring the buttons back to the channel's stored run state. GUI thread only.

#include <QWidget>

#include "logic/LogicMsg.h"

class CPTZButtons;
class CToollistdialog;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;

class CPTZwnd : public QWidget
{
    Q_OBJECT
public:
    // Room of a preset name in a request and a stored point (without the terminator).
    static constexpr int kPresetNameBytes = 31;

    explicit CPTZwnd(int page, QWidget* parent = nullptr);
    ~CPTZwnd() override;
    int Page() const { return m_nPage; }

    // The page's active window changed (or what it shows did).
    void RefreshForWindow(int window);
    // The Mouse Simulator button follows the window's PTZ-by-mouse state.
    void ToggleMouseButton();
    void EnableControls(bool enable, int factory);
    void RefreshPresetList(int window);
    bool MouseChecked() const;
    CToollistdialog* TourEditor() const { return m_pTourDialog; }
    // Whether the preset page shows its edit form.
    bool PresetEditMode() const;

    QPushButton* btnMouse = nullptr;
    QFrame* frame = nullptr;
    CPTZButtons* btnptz = nullptr;
    QLabel* labStep = nullptr;
    QSlider* StepSlider = nullptr;
    QPushButton* btnZoomInc = nullptr;
    QPushButton* btnFocusInc = nullptr;
    QPushButton* btnApertureInc = nullptr;
    QPushButton* btnZoomDec = nullptr;
    QPushButton* btnFocusDec = nullptr;
    QPushButton* btnApertureDec = nullptr;
    QPushButton* btnMoreFunctions = nullptr;
    QPushButton* btnicon = nullptr;
    QComboBox* comFunlist = nullptr;
    QStackedWidget* FunWidget = nullptr;
    QComboBox* comPrewset = nullptr;
    QComboBox* comPrewset2 = nullptr;
    QLineEdit* linePrewset = nullptr;
    QPushButton* btnPrewsetLocate = nullptr;
    QPushButton* btnPrewsetSet = nullptr;
    QPushButton* btnPrewsetBack = nullptr;
    QPushButton* btnPrewsetSave = nullptr;
    QPushButton* btnPrewsetDelete = nullptr;
    QComboBox* comTour = nullptr;
    QPushButton* btnTourstart = nullptr;
    QPushButton* btnTourCruise = nullptr;
    QPushButton* btnPanstart = nullptr;
    QPushButton* btnScanleft = nullptr;
    QPushButton* btnScanright = nullptr;
    QPushButton* btnScanstart = nullptr;
    QComboBox* comPatten = nullptr;
    QPushButton* btnPattenset = nullptr;
    QPushButton* btnPattenstart = nullptr;
    QLabel* labAuxOrder = nullptr;
    QLineEdit* lineAuxOrder = nullptr;
    QPushButton* btnOpenAux = nullptr;
    QPushButton* btnAutoFous = nullptr;

signals:
    void sig_MoreFunctions();
    void sig_btnMouse();

public slots:
    void btnMoreFunctions_click();
    void StepValueChanged(int v);
    void comFunlistChanged(int p);
    void btnPrewsetLocate_click();
    void btnPrewsetSet_click();
    void btnPrewsetBack_click();
    void btnPrewsetDelete_click();
    void btnPrewsetSave_click();
    void comPrewsetChanged(int p);
    void comPrewset2Changed(int p);
    void comTourChanged(int p);
    void btnTourstart_click();
    void btnTourCruise_click();
    void btnPanstart_click();
    void btnScanleft_click();
    void btnScanright_click();
    void btnScanstart_click();
    void btnPattenset_click();
    void btnPattenstart_click();
    void lineAuxChange(const QString& text);
    void btnOpenAux_click();
    void btnAutoFous_click();
    void slot_comTourIDChanged(int p);
    void slot_upTourname(int p, const QString& name);
    void slot_btnClicked(int code, int stop);
    void slot_btnDecInc();
    void slot_SpeedValueChange(int v);
    void slot_ptzOnLogicMsgAck(Inner_Msg_t request, Inner_Msg_t& response);

private:
    void BuildForm();
    void SetPresetEditMode(bool edit);
    void SendPresetRequest(int command);
    void UncheckRunButtons();
    void ResetPresetTexts();

    int m_nPage = 0;
    CToollistdialog* m_pTourDialog = nullptr;
    QWidget* pagePrewset = nullptr;
};
