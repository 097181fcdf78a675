/*
 * Holds plans with their tasks, windows and channels, and projects whose items name a plan by id,
 * and loads and saves them as one XML file. The containers own their contents; raw pointers handed
 * out stay valid until the object is removed or cleared. Methods of XMLMonitorScheme call each
 * other while holding m_lock, so that lock must be recursive, and it covers single calls, not a
 * whole walk. The First and Next methods share one cursor per list, so walks over the same list
 * cannot be nested.
 */
#include "store/XMLMonitorScheme.h"

#include "store/ItemCursor.h"
#include "store/StoreXmlFile.h"

#include <QMutexLocker>
#include <QString>

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tinyxml2;

namespace {

// The first plan or project with that name.
template <class T>
T* FindByName(const std::vector<std::unique_ptr<T>>& items, const char* name)
{
    for (const auto& item : items)
    {
        if (std::strcmp(item->GetName(), name) == 0)
            return item.get();
    }
    return nullptr;
}

// Reads through a 64-bit value because a begin or end time may exceed the int range: "3000000000"
// stays whole. Null text or text without a leading number gives 0, and only the low 32 bits are
// kept, so "4294967297" gives 1.
uint32_t LeadingUInt(const char* text)
{
    if (text == nullptr)
        return 0;
    const long long v = std::strtoll(text, nullptr, 10);
    return static_cast<uint32_t>(v);
}

}  // namespace

// ---- XMLChannel ------------------------------------------------------------------------

XMLChannel::XMLChannel(int id_, int no_, int subStream_, int timeSpan_, int presetPos_)
    : id(id_), no(no_), subStream(subStream_), timeSpan(timeSpan_), presetPos(presetPos_)
{
}

XMLChannel::~XMLChannel() = default;

XMLChannel* XMLChannel::Clone() const
{
    return new XMLChannel(id, no, subStream, timeSpan, presetPos);
}

// ---- XMLWindow -------------------------------------------------------------------------

XMLWindow::XMLWindow(int index) : m_index(index) {}

XMLWindow::~XMLWindow() = default;

XMLChannel* XMLWindow::AddChannel(int id, int no, int subStream, int timeSpan, int presetPos)
{
    auto* c = new XMLChannel(id, no, subStream, timeSpan, presetPos);
    AppendChannel(c);
    return c;
}

int XMLWindow::AppendChannel(XMLChannel* channel)
{
    if (channel == nullptr)
        return -1;
    // Both are taken before the append changes the size. An empty window that gets two channels
    // ends with both positions at 2, so the first GetTurnChannel(true) gives channel 0; left at 0,
    // the turn would begin with channel 1.
    const bool cursorAtEnd = m_cursor >= m_channels.size();
    const bool turnAtEnd = m_turn >= m_channels.size();
    m_channels.emplace_back(channel);
    // A cursor at the end stays at the end.
    if (cursorAtEnd)
        m_cursor = m_channels.size();
    if (turnAtEnd)
        m_turn = m_channels.size();
    return 0;
}

// Removes the first channel matching both numbers; a second identical one stays. Later positions
// shift, so both cursors are reset and the next turn starts with the first channel.
int XMLWindow::RemoveChannel(int id, int no)
{
    for (size_t i = 0; i < m_channels.size(); ++i)
    {
        if (m_channels[i]->id == id && m_channels[i]->no == no)
        {
            m_channels.erase(m_channels.begin() + static_cast<long>(i));
            ResetCursors();
            return 0;
        }
    }
    return -1;
}

void XMLWindow::ClearChannels()
{
    m_channels.clear();
    ResetCursors();
}

XMLChannel* XMLWindow::FirstChannel()
{
    return FirstItem(m_channels, m_cursor);
}

XMLChannel* XMLWindow::NextChannel()
{
    return NextItem(m_channels, m_cursor);
}

// Uses the cursor of FirstChannel and NextChannel, so calling it inside such a walk loses the
// caller's place.
int XMLWindow::GetTotalStayTime()
{
    int total = 0;
    for (XMLChannel* c = FirstChannel(); c; c = NextChannel())
        total += c->timeSpan;
    return total;
}

// With three channels, calls with advance true after a reset give 0, 1, 2, then 0 again. A call
// with advance false does not repeat the current channel but goes back to the first.
XMLChannel* XMLWindow::GetTurnChannel(bool advance)
{
    if (m_channels.empty())
        return nullptr;
    if (advance && m_turn < m_channels.size() && m_turn + 1 < m_channels.size())
        ++m_turn;
    else
        m_turn = 0;
    return m_channels[m_turn].get();
}

void XMLWindow::ResetCursors()
{
    m_cursor = m_channels.size();
    m_turn = m_channels.size();
}

XMLWindow* XMLWindow::Clone() const
{
    auto* w = new XMLWindow(m_index);
    for (const auto& c : m_channels)
        w->AppendChannel(c->Clone());
    w->ResetCursors();
    return w;
}

// ---- XMLTask ---------------------------------------------------------------------------

XMLTask::XMLTask(int id, const char* name, int windowCount, int time)
    : m_time(time), m_windowCount(windowCount), m_id(id)
{
    CopyFieldText(m_name, sizeof m_name, name);
    // Every slot gets a window whatever windowCount says. The count itself is stored unchecked,
    // which is why SetWindowCount and CopyFrom clamp it before using it as a slot range.
    for (int i = 0; i < kSchemeMaxWindows; ++i)
        m_windows[i].reset(new XMLWindow(i));
}

XMLTask::~XMLTask() = default;

void XMLTask::SetName(const char* name)
{
    CopyFieldText(m_name, sizeof m_name, name);
}

XMLWindow* XMLTask::GetWindow(int index)
{
    if (index < 0 || index >= kSchemeMaxWindows)
        return nullptr;
    return m_windows[index].get();
}

// Shrinking deletes the windows past the new count with their channels: from 16 to 9, slots 9 to
// 15 are emptied. Growing fills only empty slots, so a window already there is kept. A count out
// of range changes nothing.
int XMLTask::SetWindowCount(int n)
{
    if (n > kSchemeMaxWindows || n < 0)
        return -1;
    const int old = std::min(std::max(m_windowCount, 0), kSchemeMaxWindows);
    for (int i = n; i < old; ++i)
        m_windows[i].reset();
    for (int i = old; i < n; ++i)
    {
        if (!m_windows[i])
            m_windows[i].reset(new XMLWindow(i));
    }
    m_windowCount = n;
    return 0;
}

// Unlike SetWindowCount, a lower count deletes nothing here: windows at n and above keep their
// channels.
int XMLTask::CreateWindows(int n)
{
    if (n > kSchemeMaxWindows || n < 0)
        return -1;
    m_windowCount = n;
    for (int i = 0; i < n; ++i)
    {
        if (!m_windows[i])
            m_windows[i].reset(new XMLWindow(i));
    }
    return 0;
}

// On success the task owns the window and the slot's former one is deleted; on -1 the caller still
// owns it. The slot comes from the window's own index. The window count is not raised, and Save
// leaves out windows past it.
int XMLTask::SetWindow(XMLWindow* window)
{
    if (window == nullptr || window->GetIndex() < 0 || window->GetIndex() >= kSchemeMaxWindows)
        return -1;
    m_windows[window->GetIndex()].reset(window);
    return 0;
}

// Swaps whole windows with their channels, then renumbers them, since a window's index has to
// equal its slot. Either slot may be empty.
int XMLTask::SwapWindows(int a, int b)
{
    if (a < 0 || b < 0 || a >= kSchemeMaxWindows || b >= kSchemeMaxWindows)
        return -1;
    std::swap(m_windows[a], m_windows[b]);
    if (m_windows[a])
        m_windows[a]->SetIndex(a);
    if (m_windows[b])
        m_windows[b]->SetIndex(b);
    return 0;
}

void XMLTask::ClearWindows()
{
    for (auto& w : m_windows)
        w.reset();
    m_windowCount = 0;
}

int XMLTask::CopyFrom(const XMLTask* other)
{
    if (other == nullptr)
        return -1;
    // Has to come before ClearWindows, or a task copied onto itself would lose its windows.
    if (other == this)
        return 0;
    if (m_windowCount != 0)
        ClearWindows();
    const int count = std::min(std::max(other->m_windowCount, 0), kSchemeMaxWindows);
    for (int i = 0; i < count; ++i)
    {
        if (other->m_windows[i])
            m_windows[i].reset(other->m_windows[i]->Clone());
    }
    m_id = other->m_id;
    std::memcpy(m_name, other->m_name, sizeof m_name);
    m_windowCount = other->m_windowCount;
    m_time = other->m_time;
    return 0;
}

// CopyFrom overwrites all the constructor values, id included, so the clone keeps the original's
// id until AddTask gives it a new one.
XMLTask* XMLTask::Clone() const
{
    auto* t = new XMLTask(0, "", 0, 10);
    t->CopyFrom(this);
    return t;
}

// ---- XMLPlan ---------------------------------------------------------------------------

XMLPlan::XMLPlan(int id, const char* name) : m_id(static_cast<int8_t>(id))
{
    CopyFieldText(m_name, sizeof m_name, name);
}

XMLPlan::~XMLPlan() = default;

void XMLPlan::SetName(const char* name)
{
    CopyFieldText(m_name, sizeof m_name, name);
}

// Takes ownership and replaces the task's id with this plan's next number. The counter does not
// fall on removal: with tasks 1, 2, 3, removing 3 and adding another gives 4.
int XMLPlan::AddTask(XMLTask* task)
{
    if (task == nullptr)
        return -1;
    task->SetId(++m_taskCounter);
    const bool atEnd = m_cursor >= m_tasks.size();
    m_tasks.emplace_back(task);
    if (atEnd)
        m_cursor = m_tasks.size();
    return 0;
}

int XMLPlan::RemoveTask(int id)
{
    return RemoveItem(m_tasks, m_cursor, [id](const XMLTask& t) { return t.GetId() == id; }) ? 0 : -1;
}

void XMLPlan::ClearTasks()
{
    m_tasks.clear();
    m_cursor = 0;
    m_taskCounter = 0;
}

XMLTask* XMLPlan::FirstTask()
{
    return FirstItem(m_tasks, m_cursor);
}

XMLTask* XMLPlan::NextTask()
{
    return NextItem(m_tasks, m_cursor);
}

// Exchanges tasks by position while the ids stay with the positions: with ids 3 and 5, the task
// that was 5 becomes 3 and the other 5. An id remembered from before now finds the other task.
int XMLPlan::SwapTasks(int a, int b)
{
    const int n = static_cast<int>(m_tasks.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return -1;
    if (a == b)
        return 0;
    const int idA = m_tasks[a]->GetId();
    const int idB = m_tasks[b]->GetId();
    std::swap(m_tasks[a], m_tasks[b]);
    m_tasks[a]->SetId(idA);
    m_tasks[b]->SetId(idB);
    return 0;
}

XMLTask* XMLPlan::TaskAt(int position)
{
    if (position < 0 || position >= static_cast<int>(m_tasks.size()))
        return nullptr;
    return m_tasks[position].get();
}

XMLPlan* XMLPlan::Clone() const
{
    // Tasks go straight into the list, since AddTask would renumber them: ids 1 and 3 would become
    // 1 and 2. The copied counter keeps later ids in the clone from repeating these.
    auto* p = new XMLPlan(m_id, m_name);
    for (const auto& t : m_tasks)
        p->m_tasks.emplace_back(t->Clone());
    p->m_taskCounter = m_taskCounter;
    p->m_cursor = p->m_tasks.size();
    return p;
}

// ---- XMLItemTask, XMLProject -------------------------------------------------------------

XMLItemTask::XMLItemTask(int planId_, uint32_t beginTime_, uint32_t endTime_)
    : planId(planId_), beginTime(beginTime_), endTime(endTime_)
{
}

XMLItemTask::~XMLItemTask() = default;

XMLItemTask* XMLItemTask::Clone() const
{
    return new XMLItemTask(planId, beginTime, endTime);
}

XMLProject::XMLProject(const char* name)
{
    CopyFieldText(m_name, sizeof m_name, name);
}

XMLProject::~XMLProject() = default;

XMLItemTask* XMLProject::AddItemTask(int planId, uint32_t beginTime, uint32_t endTime)
{
    return AppendItem(m_items, m_cursor, new XMLItemTask(planId, beginTime, endTime));
}

// The end time is not compared, so two items of one plan with the same begin time count as equal
// and the first is found. AddItemTask does not check for this.
XMLItemTask* XMLProject::FindItemTask(int planId, uint32_t beginTime)
{
    for (const auto& i : m_items)
    {
        if (i->planId == planId && i->beginTime == beginTime)
            return i.get();
    }
    return nullptr;
}

bool XMLProject::HasItemTask(int planId, uint32_t beginTime)
{
    return FindItemTask(planId, beginTime) != nullptr;
}

int XMLProject::RemoveItemTask(int planId, uint32_t beginTime)
{
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        if (m_items[i]->planId == planId && m_items[i]->beginTime == beginTime)
        {
            m_items.erase(m_items.begin() + static_cast<long>(i));
            m_cursor = m_items.size();
            return 0;
        }
    }
    return -1;
}

int XMLProject::RemoveItemTasksOfPlan(int planId)
{
    // There is no step after an erase, because the next item slides into position i; stepping on
    // would miss the second of two neighbouring items of the plan.
    for (size_t i = 0; i < m_items.size();)
    {
        if (m_items[i]->planId == planId)
            m_items.erase(m_items.begin() + static_cast<long>(i));
        else
            ++i;
    }
    m_cursor = m_items.size();
    return 0;
}

void XMLProject::ClearItemTasks()
{
    m_items.clear();
    m_cursor = 0;
}

XMLItemTask* XMLProject::FirstItemTask()
{
    return FirstItem(m_items, m_cursor);
}

XMLItemTask* XMLProject::NextItemTask()
{
    return NextItem(m_items, m_cursor);
}

int XMLProject::CopyFrom(const XMLProject* other)
{
    if (other == nullptr)
        return -1;
    // Without this the loop below would append to the very list it is walking, and a reallocation
    // would leave its iterator dangling.
    if (other == this)
        return 0;
    std::memcpy(m_name, other->m_name, sizeof m_name);
    for (const auto& i : other->m_items)
        m_items.emplace_back(i->Clone());
    m_cursor = m_items.size();
    return 0;
}

XMLProject* XMLProject::Clone() const
{
    auto* p = new XMLProject("");
    p->CopyFrom(this);
    return p;
}

// ---- XMLMonitorScheme --------------------------------------------------------------------

XMLMonitorScheme::XMLMonitorScheme()
{
    std::memset(m_lastError, 0, sizeof m_lastError);
}

XMLMonitorScheme::~XMLMonitorScheme() = default;

// Returns the code so that a caller can record the text and return in one statement. The text is
// an argument and not the format, so a percent sign is copied as it is; a text too long for the
// buffer is cut.
int XMLMonitorScheme::Fail(int code, const char* text)
{
    std::snprintf(m_lastError, sizeof m_lastError, "%s", text);
    return code;
}

// Plans and projects are dropped before the file is read, so a failed read leaves both lists
// empty, while a null path leaves them as they were. After -201 or -202, whatever was parsed up to
// that point stays in memory.
int XMLMonitorScheme::Load(const char* path)
{
    QMutexLocker guard(&m_lock);
    if (path == nullptr)
        return Fail(-101, "Invalid Param");
    ClearProjects();
    ClearPlans();
    // Stored before the read, so Save can write to this path even after a load that returned -102.
    m_path = QByteArray(path).left(255);
    XMLDocument doc;
    if (!LoadXmlOrSetAside(doc, m_path))
        return Fail(-102, "Load File Failed");
    const int rc = Parse(&doc);
    if (rc != 0)
        SetBrokenFileAside(QString::fromUtf8(m_path));   // keep what the next save would drop
    return rc;
}

// Reads plans, then projects, and stops at the first missing attribute. Both groups are optional;
// an absent one leaves its list as Load cleared it. The argument must point to an XMLDocument, and
// Load holds the lock meanwhile.
int XMLMonitorScheme::Parse(void* d)
{
    auto* doc = static_cast<XMLDocument*>(d);
    char text[128];
    auto missing = [&](const char* attr) {
        std::snprintf(text, sizeof text, "Not Found Attribute=[%s]", attr);
        return Fail(-202, text);
    };
    XMLElement* root = doc->FirstChildElement("MonitorScheme");
    if (root == nullptr)
        return Fail(-201, "Not Found Root Node");

    if (XMLElement* plans = root->FirstChildElement("Plans"))
    {
        const char* idc = plans->Attribute("idCreator");
        if (idc == nullptr)
            return missing("idCreator");
        m_idCreator = LeadingInt(idc);
        for (XMLElement* p = plans->FirstChildElement("Plan"); p; p = p->NextSiblingElement("Plan"))
        {
            const char* idPlan = p->Attribute("idPlan");
            if (idPlan == nullptr)
                return missing("idPlan");
            const char* name = p->Attribute("name");
            if (name == nullptr)
                return missing("name");
            // The plan goes into m_plans before its tasks are read, so an early return on a
            // missing attribute leaks nothing. Tasks and projects below are handed over early for
            // the same reason.
            auto* plan = new XMLPlan(LeadingInt(idPlan), name);
            m_plans.emplace_back(plan);
            for (XMLElement* t = p->FirstChildElement("Task"); t; t = t->NextSiblingElement("Task"))
            {
                for (const char* a : {"id", "windows", "name", "time"})
                {
                    if (t->Attribute(a) == nullptr)
                        return missing(a);
                }
                // A layout has at most 64 windows; a larger count in the file is cut to 64.
                const int windows = std::min(std::max(LeadingInt(t->Attribute("windows")), 0),
                                             kSchemeMaxWindows);
                auto* task = new XMLTask(LeadingInt(t->Attribute("id")), t->Attribute("name"),
                                         windows, LeadingInt(t->Attribute("time")));
                // AddTask gives the task a new id, so the tasks of a loaded plan are numbered 1,
                // 2, 3 in file order whatever ids the file holds.
                plan->AddTask(task);
                task->CreateWindows(windows);
                for (XMLElement* w = t->FirstChildElement("Window"); w;
                     w = w->NextSiblingElement("Window"))
                {
                    const char* wndNo = w->Attribute("wndNO");
                    if (wndNo == nullptr)
                        return missing("wndNO");
                    // Window numbers in the file start at 1 and slots at 0: number 1 is slot 0,
                    // while 0 gives -1 and so no window. The limit is the slot range, not the
                    // task's count.
                    XMLWindow* window = task->GetWindow(LeadingInt(wndNo) - 1);
                    if (window == nullptr)
                        continue;   // no such slot: skipped with its channels
                    for (XMLElement* c = w->FirstChildElement("Channel"); c;
                         c = c->NextSiblingElement("Channel"))
                    {
                        for (const char* a : {"id", "no", "subStream", "timeSpan", "presetPos"})
                        {
                            if (c->Attribute(a) == nullptr)
                                return missing(a);
                        }
                        window->AddChannel(LeadingInt(c->Attribute("id")), LeadingInt(c->Attribute("no")),
                                           LeadingInt(c->Attribute("subStream")),
                                           LeadingInt(c->Attribute("timeSpan")),
                                           LeadingInt(c->Attribute("presetPos")));
                    }
                }
            }
        }
    }

    if (XMLElement* projects = root->FirstChildElement("Projects"))
    {
        for (XMLElement* p = projects->FirstChildElement("Project"); p;
             p = p->NextSiblingElement("Project"))
        {
            const char* name = p->Attribute("name");
            if (name == nullptr)
                return missing("name");
            auto* project = new XMLProject(name);
            m_projects.emplace_back(project);
            for (XMLElement* i = p->FirstChildElement("ITask"); i; i = i->NextSiblingElement("ITask"))
            {
                for (const char* a : {"id", "beginTime", "endTime"})
                {
                    if (i->Attribute(a) == nullptr)
                        return missing(a);
                }
                project->AddItemTask(LeadingInt(i->Attribute("id")), LeadingUInt(i->Attribute("beginTime")),
                                     LeadingUInt(i->Attribute("endTime")));
            }
        }
    }
    m_planCursor = m_plans.size();
    m_projectCursor = m_projects.size();
    return 0;
}

// Builds a new document from memory and writes it to the path of the last Load; without one the
// result is -101. Writing moves the cursors of the windows and of the projects' items, so a
// caller's walk over those does not survive a Save. Plans, tasks and projects are walked without
// their cursors.
int XMLMonitorScheme::Save()
{
    QMutexLocker guard(&m_lock);
    if (m_path.isEmpty())
        return Fail(-101, "Invalid Param");
    XMLDocument doc;
    XMLElement* root = StartXmlDocument(doc, "MonitorScheme");
    // With no plans the whole group is left out, idCreator included, so after a reload plan ids
    // begin at 1 again.
    if (!m_plans.empty())
    {
        XMLElement* plans = doc.NewElement("Plans");
        plans->SetAttribute("idCreator", m_idCreator);
        root->InsertEndChild(plans);
        for (const auto& plan : m_plans)
        {
            XMLElement* p = doc.NewElement("Plan");
            p->SetAttribute("idPlan", plan->GetId());
            p->SetAttribute("name", plan->GetName());
            plans->InsertEndChild(p);
            for (int ti = 0; ti < plan->TaskCount(); ++ti)
            {
                XMLTask* task = plan->TaskAt(ti);
                XMLElement* t = doc.NewElement("Task");
                t->SetAttribute("id", task->GetId());
                t->SetAttribute("name", task->GetName());
                t->SetAttribute("windows", task->GetWindowCount());
                t->SetAttribute("time", task->GetTime());
                p->InsertEndChild(t);
                // A count given to the XMLTask constructor may exceed the number of slots, so the
                // loop is limited here.
                const int count = std::min(task->GetWindowCount(), kSchemeMaxWindows);
                for (int wi = 0; wi < count; ++wi)
                {
                    XMLWindow* window = task->GetWindow(wi);
                    if (window == nullptr)
                        continue;
                    XMLElement* w = doc.NewElement("Window");
                    // Counted from 1 to match the subtraction in Parse. A window without channels
                    // is still written, as an empty element.
                    w->SetAttribute("wndNO", wi + 1);
                    t->InsertEndChild(w);
                    for (int ci = 0; ci < window->ChannelCount(); ++ci)
                    {
                        const XMLChannel* ch = ci == 0 ? window->FirstChannel() : window->NextChannel();
                        XMLElement* c = doc.NewElement("Channel");
                        c->SetAttribute("id", ch->id);
                        c->SetAttribute("no", ch->no);
                        c->SetAttribute("subStream", ch->subStream);
                        c->SetAttribute("timeSpan", ch->timeSpan);
                        c->SetAttribute("presetPos", ch->presetPos);
                        w->InsertEndChild(c);
                    }
                }
            }
        }
    }
    if (!m_projects.empty())
    {
        XMLElement* projects = doc.NewElement("Projects");
        root->InsertEndChild(projects);
        for (const auto& project : m_projects)
        {
            XMLElement* p = doc.NewElement("Project");
            p->SetAttribute("name", project->GetName());
            projects->InsertEndChild(p);
            for (XMLItemTask* item = project->FirstItemTask(); item; item = project->NextItemTask())
            {
                XMLElement* i = doc.NewElement("ITask");
                i->SetAttribute("id", item->planId);
                i->SetAttribute("beginTime", item->beginTime);
                i->SetAttribute("endTime", item->endTime);
                p->InsertEndChild(i);
            }
        }
    }
    if (!SaveXmlFile(doc, QString::fromUtf8(m_path)))
        return Fail(-102, "Save File Failed");
    return 0;
}

// The scheme owns the returned plan. Names are not compared, so two plans may share one, and
// FindPlanByName then gives the earlier.
XMLPlan* XMLMonitorScheme::AddPlan(const char* name)
{
    if (name == nullptr)
        return nullptr;
    QMutexLocker guard(&m_lock);
    auto* plan = new XMLPlan(++m_idCreator, name);
    m_plans.emplace_back(plan);
    return plan;
}

// Takes ownership of a plan made elsewhere, such as one from CopyPlan, and gives it a new id so
// that it does not keep its original's.
int XMLMonitorScheme::AppendPlan(XMLPlan* plan)
{
    if (plan == nullptr)
        return -1;
    QMutexLocker guard(&m_lock);
    plan->SetId(++m_idCreator);
    m_plans.emplace_back(plan);
    return 0;
}

XMLPlan* XMLMonitorScheme::FindPlan(int id)
{
    QMutexLocker guard(&m_lock);
    // Plan ids are stored as signed 8-bit numbers, so the argument is narrowed the same way: 200
    // becomes -56 on both sides. Compared unnarrowed, 200 would not match the plan created with
    // that number.
    const int8_t wanted = static_cast<int8_t>(id);
    for (const auto& p : m_plans)
    {
        if (p->GetId() == wanted)
            return p.get();
    }
    return nullptr;
}

XMLPlan* XMLMonitorScheme::FindPlanByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    QMutexLocker guard(&m_lock);
    return FindByName(m_plans, name);
}

bool XMLMonitorScheme::HasPlan(const char* name)
{
    return FindPlanByName(name) != nullptr;
}

int XMLMonitorScheme::RemovePlan(int id)
{
    QMutexLocker guard(&m_lock);
    XMLPlan* plan = FindPlan(id);
    if (plan == nullptr)
        return -1;
    // The items go first, while the plan still exists, because its id is read here and RemoveItem
    // then frees it. The stored id is used because the argument may be wider than 8 bits.
    RemoveItemsOfPlan(plan->GetId());
    RemoveItem(m_plans, m_planCursor, [plan](const XMLPlan& p) { return &p == plan; });
    return 0;
}

int XMLMonitorScheme::RemovePlanByName(const char* name)
{
    QMutexLocker guard(&m_lock);
    XMLPlan* plan = FindPlanByName(name);
    if (plan == nullptr)
        return -1;
    RemoveItemsOfPlan(plan->GetId());
    // Compared by address, since another plan may carry the same name.
    RemoveItem(m_plans, m_planCursor, [plan](const XMLPlan& p) { return &p == plan; });
    return 0;
}

// Restarts the id count as well, so the next plan gets 1. Load relies on this when a file has no
// Plans element to set the count.
void XMLMonitorScheme::ClearPlans()
{
    QMutexLocker guard(&m_lock);
    m_plans.clear();
    m_planCursor = 0;
    m_idCreator = 0;
}

XMLPlan* XMLMonitorScheme::FirstPlan()
{
    QMutexLocker guard(&m_lock);
    return FirstItem(m_plans, m_planCursor);
}

XMLPlan* XMLMonitorScheme::NextPlan()
{
    QMutexLocker guard(&m_lock);
    return NextItem(m_plans, m_planCursor);
}

int XMLMonitorScheme::PlanCount()
{
    QMutexLocker guard(&m_lock);
    return static_cast<int>(m_plans.size());
}

// The clone belongs to the caller, who deletes it or passes it to AppendPlan. Until then it is in
// no list and has the original's id.
XMLPlan* XMLMonitorScheme::CopyPlan(int id)
{
    QMutexLocker guard(&m_lock);
    XMLPlan* plan = FindPlan(id);
    return plan ? plan->Clone() : nullptr;
}

XMLProject* XMLMonitorScheme::AddProject(const char* name)
{
    if (name == nullptr)
        return nullptr;
    QMutexLocker guard(&m_lock);
    auto* project = new XMLProject(name);
    m_projects.emplace_back(project);
    return project;
}

int XMLMonitorScheme::AppendProject(XMLProject* project)
{
    if (project == nullptr)
        return -1;
    QMutexLocker guard(&m_lock);
    m_projects.emplace_back(project);
    return 0;
}

XMLProject* XMLMonitorScheme::FindProject(const char* name)
{
    if (name == nullptr)
        return nullptr;
    QMutexLocker guard(&m_lock);
    return FindByName(m_projects, name);
}

bool XMLMonitorScheme::HasProject(const char* name)
{
    return FindProject(name) != nullptr;
}

// Gives 0 even when no project has that name; only a null name gives -1. RemovePlanByName differs
// and gives -1 in both cases.
int XMLMonitorScheme::RemoveProject(const char* name)
{
    if (name == nullptr)
        return -1;
    QMutexLocker guard(&m_lock);
    RemoveItem(m_projects, m_projectCursor,
               [name](const XMLProject& p) { return std::strcmp(p.GetName(), name) == 0; });
    return 0;
}

void XMLMonitorScheme::ClearProjects()
{
    QMutexLocker guard(&m_lock);
    m_projects.clear();
    m_projectCursor = 0;
}

XMLProject* XMLMonitorScheme::FirstProject()
{
    QMutexLocker guard(&m_lock);
    return FirstItem(m_projects, m_projectCursor);
}

XMLProject* XMLMonitorScheme::NextProject()
{
    QMutexLocker guard(&m_lock);
    return NextItem(m_projects, m_projectCursor);
}

// Walks the projects without m_projectCursor, so a caller's walk over projects keeps its place,
// but the item cursor of each project is moved to its end.
void XMLMonitorScheme::RemoveItemsOfPlan(int planId)
{
    QMutexLocker guard(&m_lock);
    for (const auto& p : m_projects)
        p->RemoveItemTasksOfPlan(planId);
}
