#pragma once
// A list of folder or drive paths with its XML form:
//   <DrivesInfo><Drive FilePath="..."/>...</DrivesInfo>

#include <QString>
#include <QStringList>

namespace tinyxml2 {
class XMLDocument;
}

class XMLDrivesInfo
{
public:
    XMLDrivesInfo();
    ~XMLDrivesInfo();

    // 0; -101 null path; -102 not loaded (the list keeps its content); else the reading's code.
    int Load(const char* path);
    // 0; -101 null path; -102 not written (the old file stays whole).
    int Save(const char* path);
    // 0; -201 no root "DrivesInfo"; -202 a "Drive" without "FilePath" (paths before it stay).
    int ParseDocument(tinyxml2::XMLDocument& doc);
    int BuildDocument(tinyxml2::XMLDocument& doc);

    bool Contains(const QString& path) const;
    bool Add(const QString& path);   // false when already there
    void Remove(const QString& path);
    void Clear();
    int First(QString& out);
    int Next(QString& out);
    int Count() const { return m_paths.size(); }

private:
    QStringList m_paths;
    int m_cursor = 0;
};
