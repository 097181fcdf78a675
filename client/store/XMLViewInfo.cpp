/*
 * Keeps view groups and views, with the windows of each view, in one XML file. Additions load the
 * document, take an id from a counter that both kinds share, append an element and save. Renames
 * and removals go through EditById, listings through VisitList and name checks through NameExists.
 * State between calls is limited to the path and a lock, and since even a read may write the
 * default file, SetFilePath must come before them.
 */
#include "store/XMLViewInfo.h"

#include "store/RightsXml.h"
#include "store/StoreXmlFile.h"
#include "store/XMLRoleInfo.h"

#include <QMutex>
#include <QMutexLocker>

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <functional>

using namespace tinyxml2;

namespace {

QString g_viewPath;

// LoadViews and TakeNextId use g_viewPath without locking, so their callers take this lock first
// and hold it until the save is done.
QRecursiveMutex& ViewFileLock()
{
    static QRecursiveMutex lock;
    return lock;
}

void BuildDefaultViews(XMLDocument& doc)
{
    // A failed load may have left part of a file in the document; it must not mix with the
    // defaults.
    doc.Clear();
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));
    XMLElement* root = doc.NewElement("ViewInfo");
    doc.InsertEndChild(root);
    XMLElement* maxId = doc.NewElement("MaxID");
    // MaxID here is the next id to hand out, not the last one used, so the first element added to
    // a default file gets id 0.
    maxId->SetAttribute("value", "0");
    root->InsertEndChild(maxId);
    // The spelling is part of the file format: ListElement and VisitList look the list up by this
    // exact name, and a change would hide the groups in existing files.
    root->InsertEndChild(doc.NewElement("ViewGroud"));
    root->InsertEndChild(doc.NewElement("View"));
}

// Loads the file; a missing one, or one that cannot be read (set aside first), is replaced
// by the default file. False only when a broken file could not be moved out of the way.
bool LoadViews(XMLDocument& doc)
{
    const XmlLoadState state = LoadXmlFile(doc, g_viewPath);
    if (state == XmlLoadState::Loaded)
        return true;
    if (!MayWriteDefaultsOver(state, g_viewPath))
        return false;
    BuildDefaultViews(doc);
    // The result is not checked, because the defaults in memory are enough for a read, and an
    // addition reports a failed write through its own save.
    SaveXmlFile(doc, g_viewPath);
    return true;
}

// The list element under the root, created when a hand-edited file lacks it.
XMLElement* ListElement(XMLDocument& doc, const char* name)
{
    // Needs a document with a root element, which LoadViews is expected to have supplied.
    XMLElement* root = doc.RootElement();
    XMLElement* list = root->FirstChildElement(name);
    if (list == nullptr)
    {
        list = doc.NewElement(name);
        root->InsertEndChild(list);
    }
    return list;
}

// Takes the next id. A file without MaxID gets one above every id it holds, so ids stay unique.
// -1, with nothing changed, when no id is left.
int TakeNextId(XMLDocument& doc, QString* error)
{
    XMLElement* root = doc.RootElement();
    XMLElement* maxId = root->FirstChildElement("MaxID");
    int id = 0;
    if (maxId != nullptr)
    {
        id = LeadingInt(maxId->Attribute("value"));
    }
    else
    {
        // Groups and views draw on one counter, so both lists are scanned. Ids 3 and 7 give 8,
        // which is returned, and MaxID becomes 9; empty lists give 0. The wider type lets the
        // largest int plus one be computed without overflow.
        long long above = 0;
        for (const char* list : {"ViewGroud", "View"})
        {
            XMLElement* l = root->FirstChildElement(list);
            for (XMLElement* e = l ? l->FirstChildElement() : nullptr; e; e = e->NextSiblingElement())
                above = std::max(above, static_cast<long long>(LeadingInt(e->Attribute("id"))) + 1);
        }
        // Turned into -1 before MaxID is created, so a refusal leaves the document unchanged.
        id = above >= INT_MAX ? -1 : static_cast<int>(above);
        if (id >= 0)
        {
            maxId = doc.NewElement("MaxID");
            root->InsertFirstChild(maxId);
        }
    }
    // Also refuses a negative MaxID read from the file. The last id handed out is INT_MAX - 1,
    // since id + 1 must still fit an int.
    if (id < 0 || id >= INT_MAX)
    {
        if (error != nullptr)
            *error = QStringLiteral("No id is left in %1; nothing was added").arg(g_viewPath);
        return -1;
    }
    // Changes only the document in memory; the id counts as used once the caller has saved.
    maxId->SetAttribute("value", id + 1);
    return id;
}

// Loads the file, hands the element with that id to edit and saves the result; false when
// there is no such element or the file cannot be loaded or written.
bool EditById(const char* element, const QString& id, const std::function<void(XMLElement*)>& edit)
{
    QMutexLocker guard(&ViewFileLock());
    XMLDocument doc;
    if (!LoadViews(doc))
        return false;
    XMLElement* e = rightsxml::FindInRoot(doc, element, "id", id);
    if (e == nullptr)
        return false;
    // The callback may delete the element, as the remove calls do, so e must not be used after
    // this line.
    edit(e);
    return SaveXmlFile(doc, g_viewPath);
}

// Whether an element of that kind carries the name (false when the file cannot be loaded).
bool NameExists(const char* element, const QString& name)
{
    QMutexLocker guard(&ViewFileLock());
    XMLDocument doc;
    if (!LoadViews(doc))
        return false;
    return rightsxml::FindInRoot(doc, element, "Name", name) != nullptr;
}

// Loads the file and visits each entry element of the list under the root, in file order.
void VisitList(const char* list, const char* entry, const std::function<void(XMLElement*)>& visit)
{
    QMutexLocker guard(&ViewFileLock());
    XMLDocument doc;
    if (!LoadViews(doc))
        return;
    XMLElement* l = doc.RootElement()->FirstChildElement(list);
    // The next sibling is read from e after visit returns, so a visitor must not delete the
    // element it is given.
    for (XMLElement* e = l ? l->FirstChildElement(entry) : nullptr; e; e = e->NextSiblingElement(entry))
        visit(e);
}

}  // namespace

void XMLViewInfo::SetFilePath(const QString& path)
{
    QMutexLocker guard(&ViewFileLock());
    g_viewPath = path;
}

QString XMLViewInfo::FilePath()
{
    QMutexLocker guard(&ViewFileLock());
    return g_viewPath;
}

XMLElement* XMLViewInfo::FindElement(XMLNode* node, const char* element, const char* attribute,
                                     const char* value)
{
    return XMLRoleInfo::FindElement(node, element, attribute, value);
}

// Replaces the file without loading it or setting it aside, unlike LoadViews, so existing groups
// and views are lost.
bool XMLViewInfo::CreateDefaultFile()
{
    QMutexLocker guard(&ViewFileLock());
    XMLDocument doc;
    BuildDefaultViews(doc);
    return SaveXmlFile(doc, g_viewPath);
}

// Does not check whether the name is in use; GroupNameExists is a separate call for that.
bool XMLViewInfo::AddGroup(QString name, QString* error)
{
    QMutexLocker guard(&ViewFileLock());
    XMLDocument doc;
    if (!LoadViews(doc))
        return false;
    const int id = TakeNextId(doc, error);
    if (id < 0)
        return false;
    XMLElement* g = doc.NewElement("Groud");
    g->SetAttribute("id", id);
    g->SetAttribute("Name", name.toUtf8().constData());
    ListElement(doc, "ViewGroud")->InsertEndChild(g);
    return SaveXmlFile(doc, g_viewPath, error);
}

// Removes the group element alone. Views whose Groudid names it stay in the file, and
// GetViewsOfGroup still finds them under the old id.
bool XMLViewInfo::RemoveGroup(QString groupId)
{
    return EditById("Groud", groupId, [](XMLElement* g) { g->Parent()->DeleteChild(g); });
}

bool XMLViewInfo::RenameGroup(QString groupId, QString name)
{
    return EditById("Groud", groupId,
                    [&](XMLElement* g) { g->SetAttribute("Name", name.toUtf8().constData()); });
}

bool XMLViewInfo::GroupNameExists(QString name)
{
    return NameExists("Groud", name);
}

// The new id is not written back to view.id; a caller that needs it has to read it from the file,
// for instance with GetViewsOfGroup.
bool XMLViewInfo::AddView(ViewRecord& view, QString* error)
{
    QMutexLocker guard(&ViewFileLock());
    XMLDocument doc;
    if (!LoadViews(doc))
        return false;
    const int id = TakeNextId(doc, error);
    if (id < 0)
        return false;
    XMLElement* m = doc.NewElement("monitor");
    ListElement(doc, "View")->InsertEndChild(m);
    m->SetAttribute("id", id);
    m->SetAttribute("Groudid", view.Groudid.toUtf8().constData());
    m->SetAttribute("ScreenNumber", view.ScreenNumber.toUtf8().constData());
    m->SetAttribute("Name", view.Name.toUtf8().constData());
    // Windows are written in list order, and GetView reads them back in that order. A new window
    // attribute has to be added in both places under the same name.
    for (const ViewWndRecord& w : view.windows)
    {
        XMLElement* e = doc.NewElement("Wnd");
        e->SetAttribute("WndNo", w.WndNo.toUtf8().constData());
        e->SetAttribute("RealPlayType", w.RealPlayType.toUtf8().constData());
        e->SetAttribute("DevID", w.DevID.toUtf8().constData());
        e->SetAttribute("ChannelNo", w.ChannelNo.toUtf8().constData());
        e->SetAttribute("PlayStatus", w.PlayStatus.toUtf8().constData());
        e->SetAttribute("ShowType", w.ShowType.toUtf8().constData());
        e->SetAttribute("NerverFocus", w.NerverFocus.toUtf8().constData());
        m->InsertEndChild(e);
    }
    return SaveXmlFile(doc, g_viewPath, error);
}

bool XMLViewInfo::RenameView(QString viewId, QString name)
{
    return EditById("monitor", viewId,
                    [&](XMLElement* m) { m->SetAttribute("Name", name.toUtf8().constData()); });
}

bool XMLViewInfo::RemoveView(QString viewId)
{
    return EditById("monitor", viewId, [](XMLElement* m) { m->Parent()->DeleteChild(m); });
}

// Adds to out without clearing it. The keys are text, so the map sorts "10" before "2".
void XMLViewInfo::GetGroups(QMap<QString, QString>& out)
{
    VisitList("ViewGroud", "Groud", [&](XMLElement* g) {
        out.insert(rightsxml::Attr(g, "id"), rightsxml::Attr(g, "Name"));
    });
}

void XMLViewInfo::GetViewsOfGroup(QMap<QString, QString>& out, QString groupId)
{
    VisitList("View", "monitor", [&](XMLElement* m) {
        if (rightsxml::Attr(m, "Groudid") == groupId)
            out.insert(rightsxml::Attr(m, "id"), rightsxml::Attr(m, "Name"));
    });
}

// Leaves out untouched when no view has the id, and gives no other sign of it, so callers can test
// out.id on a fresh record.
void XMLViewInfo::GetView(ViewRecord& out, QString viewId)
{
    VisitList("View", "monitor", [&](XMLElement* m) {
        if (rightsxml::Attr(m, "id") != viewId)
            return;
        out.id = rightsxml::Attr(m, "id");
        out.Groudid = rightsxml::Attr(m, "Groudid");
        out.ScreenNumber = rightsxml::Attr(m, "ScreenNumber");
        out.Name = rightsxml::Attr(m, "Name");
        for (XMLElement* w = m->FirstChildElement("Wnd"); w; w = w->NextSiblingElement("Wnd"))
        {
            ViewWndRecord r;
            r.WndNo = rightsxml::Attr(w, "WndNo");
            r.RealPlayType = rightsxml::Attr(w, "RealPlayType");
            r.DevID = rightsxml::Attr(w, "DevID");
            r.ChannelNo = rightsxml::Attr(w, "ChannelNo");
            r.PlayStatus = rightsxml::Attr(w, "PlayStatus");
            r.ShowType = rightsxml::Attr(w, "ShowType");
            r.NerverFocus = rightsxml::Attr(w, "NerverFocus");
            // Appends to what the list already holds, so a record reused from an earlier call
            // would keep its old windows as well.
            out.windows.append(r);
        }
    });
}

// False also covers a file that could not be loaded, so it does not prove that the name is free.
bool XMLViewInfo::ViewNameExists(QString name)
{
    return NameExists("monitor", name);
}
