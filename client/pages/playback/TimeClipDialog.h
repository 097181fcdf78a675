#pragma once
// The operator picks the start and end time of day of a clip to download from what a playback
// window plays; the date stays the one of the clip record's start.

#include "adapters/common/ZelkApi.h"
#include "widgets/TitleDialog.h"

class QLabel;
class QPushButton;
class QTimeEdit;

class CTimeClipDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CTimeClipDialog(QWidget* parent = nullptr);

    KX_Record_File_Info m_ClipInfo{};

    QTimeEdit* StartTimeEdit() const { return m_pStart; }
    QTimeEdit* EndTimeEdit() const { return m_pEnd; }
    QLabel* HintLabel() const { return m_pHint; }
    QPushButton* DownloadButton() const { return m_pBtn; }

public slots:
    void btnDownSeleted_click();

private:
    QTimeEdit* m_pStart = nullptr;
    QTimeEdit* m_pEnd = nullptr;
    QLabel* m_pHint = nullptr;
    QPushButton* m_pBtn = nullptr;
};
