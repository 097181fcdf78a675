#pragma once
// Tour schemes, kept in MonitorScheme.xml.
//
// A plan (XMLPlan) is an ordered list of tasks (XMLTask); a task is a window layout shown for
// `time` seconds with up to 64 windows (XMLWindow), each cycling through its channels
// (XMLChannel). A project (XMLProject) is a daily schedule of plans (XMLItemTask).
//
//   <MonitorScheme>
//     <Plans idCreator="n"><Plan idPlan="1" name="..."><Task id="1" name="..." windows="4" time="10">
//       <Window wndNO="1"><Channel id no subStream timeSpan presetPos/></Window></Task></Plan></Plans>
//     <Projects><Project name="..."><ITask id beginTime endTime/></Project></Projects>
//   </MonitorScheme>
//
// Objects added to a list belong to it. Cursors are positions in the lists.
//
// Threads: the tour page edits the scheme on the GUI thread while the tour runner reads it.
// Whoever walks or changes plans, tasks, windows or channels holds the scheme's lock
// (XMLMonitorScheme::Locker) for the whole walk or edit; the scheme's own operations take it
// themselves. A runner that wants to keep a plan across its waits takes a copy (CopyPlan).

#include <QByteArray>
#include <QMutex>

#include <cstdint>
#include <memory>
#include <vector>

constexpr int kSchemeMaxWindows = 64;
constexpr int kSchemeNameSize = 64;

class XMLChannel
{
public:
    XMLChannel() = default;
    XMLChannel(int id, int no, int subStream, int timeSpan, int presetPos);
    virtual ~XMLChannel();
    XMLChannel* Clone() const;

    int32_t id = 0;          // device id
    int32_t no = -1;         // channel number
    int32_t subStream = 0;   // 1 main, 2 sub (as the video open takes it)
    int32_t timeSpan = 0;    // stay time, seconds
    int32_t presetPos = -1;  // preset number, -1 none
};

class XMLWindow
{
public:
    explicit XMLWindow(int index);
    virtual ~XMLWindow();

    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    XMLChannel* AddChannel(int id, int no, int subStream, int timeSpan, int presetPos);
    int AppendChannel(XMLChannel* channel);
    int RemoveChannel(int id, int no);
    void ClearChannels();
    int ChannelCount() const { return static_cast<int>(m_channels.size()); }
    XMLChannel* FirstChannel();
    XMLChannel* NextChannel();
    int GetTotalStayTime();   // moves the channel cursor
    // The channel the tour shows next: without advance the first; with advance the one after
    // the last returned, wrapping to the first. Null for an empty window.
    XMLChannel* GetTurnChannel(bool advance);
    void ResetCursors();
    XMLWindow* Clone() const;

private:
    int32_t m_index;
    std::vector<std::unique_ptr<XMLChannel>> m_channels;
    size_t m_cursor = 0;   // == size: at the end
    size_t m_turn = 0;
};

class XMLTask
{
public:
    XMLTask(int id, const char* name, int windowCount, int time);
    virtual ~XMLTask();

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    const char* GetName() const { return m_name; }
    void SetName(const char* name);
    int GetTime() const { return m_time; }
    void SetTime(int time) { m_time = time; }
    int GetWindowCount() const { return m_windowCount; }

    XMLWindow* GetWindow(int index);
    int SetWindowCount(int n);
    int CreateWindows(int n);
    int SetWindow(XMLWindow* window);
    int SwapWindows(int a, int b);
    void ClearWindows();
    int CopyFrom(const XMLTask* other);
    XMLTask* Clone() const;

private:
    char m_name[kSchemeNameSize];
    int32_t m_time;
    int32_t m_windowCount;
    int32_t m_id;
    std::unique_ptr<XMLWindow> m_windows[kSchemeMaxWindows];
};

class XMLPlan
{
public:
    XMLPlan(int id, const char* name);
    ~XMLPlan();

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = static_cast<int8_t>(id); }   // kept in 8 bits
    const char* GetName() const { return m_name; }
    void SetName(const char* name);

    int AddTask(XMLTask* task);   // gives it the next task number
    int RemoveTask(int id);
    void ClearTasks();
    XMLTask* FirstTask();
    XMLTask* NextTask();
    // Exchanges the tasks at two 0-based positions; each position keeps its id, so the ids
    // stay unique and in position order.
    int SwapTasks(int a, int b);
    int TaskCount() const { return static_cast<int>(m_tasks.size()); }
    XMLTask* TaskAt(int position);
    // A deep copy (same id, name, task ids and counter).
    XMLPlan* Clone() const;

private:
    int8_t m_id;
    char m_name[kSchemeNameSize];
    std::vector<std::unique_ptr<XMLTask>> m_tasks;
    size_t m_cursor = 0;
    int32_t m_taskCounter = 0;
};

class XMLItemTask
{
public:
    XMLItemTask(int planId, uint32_t beginTime, uint32_t endTime);
    virtual ~XMLItemTask();
    XMLItemTask* Clone() const;

    int32_t planId;
    uint32_t beginTime;   // minute of the day
    uint32_t endTime;
};

class XMLProject
{
public:
    explicit XMLProject(const char* name);
    virtual ~XMLProject();

    const char* GetName() const { return m_name; }
    XMLItemTask* AddItemTask(int planId, uint32_t beginTime, uint32_t endTime);
    XMLItemTask* FindItemTask(int planId, uint32_t beginTime);
    bool HasItemTask(int planId, uint32_t beginTime);
    int RemoveItemTask(int planId, uint32_t beginTime);
    int RemoveItemTasksOfPlan(int planId);
    void ClearItemTasks();
    XMLItemTask* FirstItemTask();
    XMLItemTask* NextItemTask();
    int CopyFrom(const XMLProject* other);
    XMLProject* Clone() const;
    int ItemCount() const { return static_cast<int>(m_items.size()); }

private:
    char m_name[kSchemeNameSize];
    std::vector<std::unique_ptr<XMLItemTask>> m_items;
    size_t m_cursor = 0;
};

class XMLMonitorScheme
{
public:
    XMLMonitorScheme();
    virtual ~XMLMonitorScheme();

    class Locker
    {
    public:
        explicit Locker(XMLMonitorScheme& s) : m_s(s) { m_s.Lock(); }
        ~Locker() { m_s.Unlock(); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        XMLMonitorScheme& m_s;
    };
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

    // 0; -101 null path; -102 not loaded; -201, -202 from reading. Replaces the content and
    // remembers the path even when loading fails. A file that exists but could not be read
    // whole is set aside, so the next save does not overwrite what it held.
    int Load(const char* path);
    // 0; -101 no path given by a load; -102 not written (the old file stays whole).
    int Save();
    const char* GetLastError() const { return m_lastError; }
    int GetIdCreator() const { return m_idCreator; }

    XMLPlan* AddPlan(const char* name);
    int AppendPlan(XMLPlan* plan);
    XMLPlan* FindPlan(int id);
    XMLPlan* FindPlanByName(const char* name);
    bool HasPlan(const char* name);
    int RemovePlan(int id);
    int RemovePlanByName(const char* name);
    void ClearPlans();
    XMLPlan* FirstPlan();
    XMLPlan* NextPlan();
    int PlanCount();
    // A copy of the plan of that id that the caller owns, or null.
    XMLPlan* CopyPlan(int id);

    XMLProject* AddProject(const char* name);
    int AppendProject(XMLProject* project);
    XMLProject* FindProject(const char* name);
    bool HasProject(const char* name);
    int RemoveProject(const char* name);
    void ClearProjects();
    XMLProject* FirstProject();
    XMLProject* NextProject();
    void RemoveItemsOfPlan(int planId);

private:
    int Fail(int code, const char* text);
    int Parse(void* doc);

    QRecursiveMutex m_lock;
    QByteArray m_path;
    std::vector<std::unique_ptr<XMLProject>> m_projects;
    size_t m_projectCursor = 0;
    std::vector<std::unique_ptr<XMLPlan>> m_plans;
    size_t m_planCursor = 0;
    int32_t m_idCreator = 0;
    char m_lastError[1024];
};
