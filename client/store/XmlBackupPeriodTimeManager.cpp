/*
 * Holds the backup periods as nested lists, weeks and the periods inside each, and moves them
 * between memory and an XML file. Load empties the list, stores the path and rebuilds it through
 * AddWeek and AddPeriod. Save writes to that stored path, so a Load with a path has to come first.
 * The manager has one cursor for its weeks and each week has one for its periods, which the First
 * and Next calls share.
 */
#include "store/XmlBackupPeriodTimeManager.h"

#include "store/ItemCursor.h"
#include "store/StoreXmlFile.h"

#include <QString>

#include <tinyxml2.h>

using namespace tinyxml2;

CXmlBackupPeriod::CXmlBackupPeriod(int index_, int status, int startTime, int endTime, int type_)
    : index(index_), Status(status), StartTime(startTime), EndTime(endTime), type(type_)
{
}

CXmlBackupPeriod::~CXmlBackupPeriod() = default;

CXmlBackupWeek::CXmlBackupWeek(int weekNo) : WeekNo(weekNo) {}

CXmlBackupWeek::~CXmlBackupWeek() = default;

CXmlBackupPeriod* CXmlBackupWeek::AddPeriod(int index, int status, int startTime, int endTime, int type)
{
    return AppendItem(m_periods, m_cursor, new CXmlBackupPeriod(index, status, startTime, endTime, type));
}

// Looks for the stored index, not the place in the list, and gives null when no period has it. The
// cursor is not moved.
CXmlBackupPeriod* CXmlBackupWeek::FindPeriod(int index)
{
    for (const auto& p : m_periods)
    {
        if (p->index == index)
            return p.get();
    }
    return nullptr;
}

CXmlBackupPeriod* CXmlBackupWeek::FirstPeriod()
{
    return FirstItem(m_periods, m_cursor);
}

CXmlBackupPeriod* CXmlBackupWeek::NextPeriod()
{
    return NextItem(m_periods, m_cursor);
}

CXmlBackupPeriodTimeManager::CXmlBackupPeriodTimeManager() = default;

CXmlBackupPeriodTimeManager::~CXmlBackupPeriodTimeManager() = default;

int CXmlBackupPeriodTimeManager::Load(const char* path)
{
    if (path == nullptr)
        return -101;
    ClearWeeks();
    m_path = QByteArray(path).left(255);
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (const int rc = LoadXmlRoot(doc, m_path, "BackupManager", root))
        return rc;
    // A file without a Weeks element is a valid empty plan: the list stays empty and the result is
    // 0.
    if (XMLElement* weeks = root->FirstChildElement("Weeks"))
    {
        for (XMLElement* w = weeks->FirstChildElement("Week"); w; w = w->NextSiblingElement("Week"))
        {
            CXmlBackupWeek* week = AddWeek(LeadingInt(w->Attribute("WeekNo")));
            // The index is not in the file but counted anew for each week in file order: periods
            // held as 0, 2 and 3 come back after a Save and a Load as 0, 1 and 2.
            int index = 0;
            for (XMLElement* p = w->FirstChildElement("Period"); p; p = p->NextSiblingElement("Period"))
            {
                week->AddPeriod(index++, LeadingInt(p->Attribute("Status")),
                                LeadingInt(p->Attribute("StartTime")), LeadingInt(p->Attribute("EndTime")),
                                LeadingInt(p->Attribute("type")));
            }
        }
    }
    return 0;
}

int CXmlBackupPeriodTimeManager::Save()
{
    if (m_path.isEmpty())
        return -101;
    XMLDocument doc;
    XMLElement* root = StartXmlDocument(doc, "BackupManager");
    if (!m_weeks.empty())
    {
        XMLElement* weeks = doc.NewElement("Weeks");
        root->InsertEndChild(weeks);
        for (const auto& w : m_weeks)
        {
            XMLElement* we = doc.NewElement("Week");
            we->SetAttribute("WeekNo", w->WeekNo);
            weeks->InsertEndChild(we);
            // Walks with the week's own cursor, as its list is private, so Save must not be called
            // from inside a FirstPeriod and NextPeriod loop. The cursor over the weeks is left
            // alone.
            for (CXmlBackupPeriod* p = w->FirstPeriod(); p; p = w->NextPeriod())
            {
                XMLElement* pe = doc.NewElement("Period");
                pe->SetAttribute("Status", p->Status);
                pe->SetAttribute("StartTime", p->StartTime);
                pe->SetAttribute("EndTime", p->EndTime);
                pe->SetAttribute("type", p->type);
                we->InsertEndChild(pe);
            }
        }
    }
    return SaveXmlFile(doc, QString::fromUtf8(m_path)) ? 0 : -102;
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::FindWeek(int weekNo)
{
    for (const auto& w : m_weeks)
    {
        if (w->WeekNo == weekNo)
            return w.get();
    }
    return nullptr;
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::AddWeek(int weekNo)
{
    return AppendItem(m_weeks, m_cursor, new CXmlBackupWeek(weekNo));
}

void CXmlBackupPeriodTimeManager::ClearWeeks()
{
    // Destroys the weeks and with them their periods, so earlier pointers to either must not be
    // used after this.
    m_weeks.clear();
    m_cursor = 0;
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::FirstWeek()
{
    return FirstItem(m_weeks, m_cursor);
}

CXmlBackupWeek* CXmlBackupPeriodTimeManager::NextWeek()
{
    return NextItem(m_weeks, m_cursor);
}
