#pragma once
// Playback page. Its own page replaces this smallest form, which keeps what the main window's
// dispatcher hands it so that the routing can be seen.

#include <QString>
#include <QWidget>

#include "logic/LogicMsg.h"

class CPlayBackWidget : public QWidget
{
public:
    explicit CPlayBackWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    int OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply)
    {
        m_lastRequest = request;
        m_lastReply = reply;
        ++m_nAcks;
        return 0;
    }
    int OnLogicMsgNotify(const Inner_Msg_t& msg)
    {
        m_lastNotify = msg;
        ++m_nNotifies;
        return 0;
    }
    void ShowWndMessage(const QString& text, int nWnd)
    {
        m_strLastMessage = text;
        m_nLastMessageWnd = nWnd;
    }

    Inner_Msg_t m_lastRequest{};
    Inner_Msg_t m_lastReply{};
    Inner_Msg_t m_lastNotify{};
    int m_nAcks = 0;
    int m_nNotifies = 0;
    QString m_strLastMessage;
    int m_nLastMessageWnd = -1;
};
