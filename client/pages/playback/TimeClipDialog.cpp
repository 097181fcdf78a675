/*
 * Asks for a start and an end time and writes them into m_ClipInfo as seconds since the epoch.
 * Only times of day are entered; the date comes from the StartTime already in m_ClipInfo, which
 * must be set before the button is pressed. The dialog is accepted only when the start lies before
 * the end.
 */
#include "pages/playback/TimeClipDialog.h"

#include <QDateTime>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "pages/playback/PlaybackUi.h"

using playbackui::Tr;

CTimeClipDialog::CTimeClipDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    SetTitle(Tr("PlayBack.Time Clip"));
    auto* form = new QDialog(this);
    form->setObjectName(QStringLiteral("CTimeClipDialog"));
    form->resize(185, 103);
    auto* grid = new QGridLayout(form);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* labStart = new QLabel(Tr("PlayBack.Start Time"), form);
    labStart->setObjectName(QStringLiteral("labStartTime"));
    m_pStart = new QTimeEdit(QTime(0, 0, 0), form);
    m_pStart->setObjectName(QStringLiteral("StartTimeEdit"));
    auto* labEnd = new QLabel(Tr("PlayBack.Finsh Time"), form);
    labEnd->setObjectName(QStringLiteral("labEndTime"));
    // Together with the start at 00:00:00, the defaults span the whole day.
    m_pEnd = new QTimeEdit(QTime(23, 59, 59), form);
    m_pEnd->setObjectName(QStringLiteral("EndTimeEdit"));
    m_pHint = new QLabel(form);
    m_pHint->setObjectName(QStringLiteral("labHint"));
    m_pHint->setMinimumHeight(23);
    m_pBtn = new QPushButton(Tr("PlayBack.Download"), form);
    m_pBtn->setObjectName(QStringLiteral("btnDownSeleted"));
    m_pBtn->setMinimumSize(75, 23);
    m_pBtn->setFixedHeight(23);
    grid->addWidget(labStart, 0, 0, 1, 2);
    grid->addWidget(m_pStart, 0, 2, 1, 2);
    grid->addWidget(labEnd, 1, 0, 1, 2);
    grid->addWidget(m_pEnd, 1, 2, 1, 2);
    grid->addWidget(m_pHint, 2, 1, 1, 2);
    grid->addWidget(m_pBtn, 3, 1, 1, 2);
    m_contentLayout->addWidget(form);
    connect(m_pBtn, &QPushButton::clicked, this, &CTimeClipDialog::btnDownSeleted_click);
}

void CTimeClipDialog::btnDownSeleted_click()
{
    // Both times are placed on this one day, so a clip cannot cross midnight. With a StartTime at
    // 14:20 and entries of 08:00 and 09:30, the clip runs from 08:00 to 09:30 of that same day.
    const QDate day = QDateTime::fromSecsSinceEpoch(m_ClipInfo.StartTime).date();
    m_ClipInfo.StartTime = static_cast<int32_t>(QDateTime(day, m_pStart->time()).toSecsSinceEpoch());
    m_ClipInfo.EndTime = static_cast<int32_t>(QDateTime(day, m_pEnd->time()).toSecsSinceEpoch());
    // Equal or reversed times keep the dialog open with a hint. Another try still finds the right
    // day, because the new StartTime lies on the same date.
    if (m_ClipInfo.StartTime < m_ClipInfo.EndTime) {
        accept();
        return;
    }
    m_pHint->setText(Tr("PlayBack.Start time is greater than or equal to the end time!"));
}
