#pragma once
// SplitInfo.xml: the ten normal and ten custom split layouts of CSplitConfig.

#include <QObject>

class XMLSplitInfo : public QObject
{
    Q_OBJECT
public:
    // Results of Load besides 1 (both sections read), 0 (no file, not XML, a section
    // missing), -201 (no SplitInfo root) and -401 (a required attribute missing).
    static constexpr int kBadLayout = -402;  // NID, rows, cols, count or a window out of range

    explicit XMLSplitInfo(QObject* parent = nullptr);

    // Reads the file into the layout table; the table changes only when the whole file is
    // sound (result 1). A file that exists but fails is set aside and reported, so that no
    // later Save writes over it.
    static int Load();
    // Writes the whole table, atomically; a failure is logged and leaves the old file whole.
    // Nothing is written without the Organization folder.
    static bool Save();
};
