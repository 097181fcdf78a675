#pragma once
// The tour runner of live view 1. Its own class replaces this smallest form, which keeps
// whether a tour runs so that the main window's shutdown can stop it.

class CTourHandle
{
public:
    static CTourHandle* GetInstance()
    {
        if (!s_instance)
            s_instance = new CTourHandle();
        return s_instance;
    }
    static CTourHandle* Existing() { return s_instance; }
    static void ReleaseInstance()
    {
        delete s_instance;
        s_instance = nullptr;
    }
    bool IsRunning() const { return m_bRunning; }
    void Start(int planId)
    {
        m_bRunning = true;
        m_nPlanId = planId;
    }
    void Stop() { m_bRunning = false; }
    int PlanId() const { return m_nPlanId; }

private:
    CTourHandle() = default;
    inline static CTourHandle* s_instance = nullptr;
    bool m_bRunning = false;
    int m_nPlanId = -1;
};
