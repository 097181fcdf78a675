#pragma once
// Remote-configuration host of the Device CFG page. Its own widget replaces this smallest
// form, which keeps the last reply it was handed.

#include <QWidget>

class CSubRemoteCfg : public QWidget
{
public:
    explicit CSubRemoteCfg(QWidget* parent = nullptr) : QWidget(parent) {}

    void OnGetConfigReply(int seq, int configCmd, void* data, int result)
    {
        m_nLastSeq = seq;
        m_nLastCmd = configCmd;
        m_pLastData = data;
        m_nLastResult = result;
        ++m_nGetReplies;
    }
    void OnSetConfigReply(int seq, int configCmd, void* data, int result)
    {
        m_nLastSeq = seq;
        m_nLastCmd = configCmd;
        m_pLastData = data;
        m_nLastResult = result;
        ++m_nSetReplies;
    }

    int m_nLastSeq = 0;
    int m_nLastCmd = 0;
    void* m_pLastData = nullptr;
    int m_nLastResult = 0;
    int m_nGetReplies = 0;
    int m_nSetReplies = 0;
};
