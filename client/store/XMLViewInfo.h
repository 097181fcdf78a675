#pragma once
// Saved views of the live view page and their groups, kept in viewinfo.xml. Nothing is held
// in memory: every operation loads the whole file, reads or changes it and writes it back.
//
//   <ViewInfo><MaxID value="n"/>
//     <ViewGroud><Groud id="0" Name="..."/></ViewGroud>
//     <View><monitor id="1" Groudid="0" ScreenNumber="4" Name="...">
//       <Wnd WndNo RealPlayType DevID ChannelNo PlayStatus ShowType NerverFocus/></monitor></View>
//   </ViewInfo>
//
// Groups and views draw their ids from the one MaxID counter (the id given is MaxID, which
// then rises by one). A missing file is replaced by the default file before any operation;
// a file that cannot be read is set aside first, never overwritten.

#include <QList>
#include <QMap>
#include <QString>

namespace tinyxml2 {
class XMLElement;
class XMLNode;
}

// One saved window of a view; all texts, as the live view page gives them.
struct ViewWndRecord
{
    QString WndNo;
    QString RealPlayType;
    QString DevID;
    QString ChannelNo;
    QString PlayStatus;
    QString ShowType;
    QString NerverFocus;
};

struct ViewRecord
{
    QString id;
    QString Groudid;
    QString ScreenNumber;
    QString Name;
    QList<ViewWndRecord> windows;
};

class XMLViewInfo
{
public:
    // Absolute path of viewinfo.xml; the application context sets it at start-up.
    static void SetFilePath(const QString& path);
    static QString FilePath();

    static bool CreateDefaultFile();
    // The changing operations return whether the file was written.
    // AddGroup and AddView refuse (false, file unchanged, the reason in *error when given) when
    // no id is left.
    static bool AddGroup(QString name, QString* error = nullptr);
    static bool RemoveGroup(QString groupId);
    static bool RenameGroup(QString groupId, QString name);
    static bool GroupNameExists(QString name);
    static bool AddView(ViewRecord& view, QString* error = nullptr);
    static bool RenameView(QString viewId, QString name);
    static bool RemoveView(QString viewId);
    static void GetGroups(QMap<QString, QString>& out);
    static void GetViewsOfGroup(QMap<QString, QString>& out, QString groupId);
    static void GetView(ViewRecord& out, QString viewId);
    static bool ViewNameExists(QString name);
    static tinyxml2::XMLElement* FindElement(tinyxml2::XMLNode* node, const char* element,
                                             const char* attribute, const char* value);
};
