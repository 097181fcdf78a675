#pragma once
// Alarm video dialog. Its own dialog replaces this smallest form, which keeps the alarms it
// was asked to show.

#include <QWidget>

#include <memory>
#include <vector>

#include "core/AppContext.h"
#include "store/XMLAlarmLink.h"

class CAlarmVideoDlg : public QWidget
{
public:
    explicit CAlarmVideoDlg(QWidget* parent = nullptr) : QWidget(parent) {}

    struct Shown
    {
        AlarmLinkRecord record;
        std::shared_ptr<const XMLAlarmTypeLink> link;
    };
    // The linkage is shared: the caller's copy may already be gone when this runs.
    void ShowAlarm(const AlarmLinkRecord& record, std::shared_ptr<const XMLAlarmTypeLink> link)
    {
        m_shown.push_back(Shown{record, std::move(link)});
    }
    void StopRefreshTimer() {}

    std::vector<Shown> m_shown;
};
