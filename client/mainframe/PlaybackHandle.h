#pragma once
// The playback facade. Its own class replaces this smallest form, which only keeps what the
// main window's shutdown asks of it.

class CPlaybackHandle
{
public:
    static CPlaybackHandle* GetInstance()
    {
        if (!s_instance)
            s_instance = new CPlaybackHandle();
        return s_instance;
    }
    static CPlaybackHandle* Existing() { return s_instance; }
    static void ReleaseInstance()
    {
        delete s_instance;
        s_instance = nullptr;
    }
    // Closes the nine playback windows.
    void CloseAllWindows() { ++m_nCloseAllCalls; }
    int CloseAllCalls() const { return m_nCloseAllCalls; }

private:
    CPlaybackHandle() = default;
    inline static CPlaybackHandle* s_instance = nullptr;
    int m_nCloseAllCalls = 0;
};
