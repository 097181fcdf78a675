#pragma once
// File handling shared by the XML stores of the Organization folder: loading that tells a
// missing file from a broken one, atomic saving, and setting a broken file aside so that it
// is never overwritten by defaults.

#include <QByteArray>
#include <QString>

#include <tinyxml2.h>

#include <cstddef>

enum class XmlLoadState
{
    Loaded,    // parsed, with a root element
    Missing,   // no such file (or no path)
    Broken,    // exists but cannot be read or parsed, or has no root element
};

class QSaveFile;

// A document that notes where its last parse stopped. tinyxml2 returns from the top level of
// a parse early only at an end tag that closes nothing there, and reports success; whatever
// follows is not in the document and would be lost by the next save. A store whose file is
// large loads into this, so that telling such a file costs nothing beyond the parse.
class StoreXmlDocument : public tinyxml2::XMLDocument
{
public:
    explicit StoreXmlDocument(bool processEntities = true,
                              tinyxml2::Whitespace mode = tinyxml2::PRESERVE_WHITESPACE);
    // True when the last successful parse stopped before the end of its text.
    bool StoppedEarly() const { return m_stoppedEarly; }

protected:
    char* ParseDeep(char* p, tinyxml2::StrPair* parentEndTag, int* curLineNumPtr) override;

private:
    bool m_stoppedEarly = false;
};

// Loads the file at path (UTF-8 bytes) into doc. Besides tinyxml2's own errors, a file whose
// parse stops before the end of its text (at an end tag that closes nothing, which tinyxml2
// reports as success) is XML_ERROR_PARSING: what follows would be lost by the next save. A
// StoreXmlDocument reads the file once, straight into the parser's buffer, and its own parse
// tells where it stopped; any other document is checked against the text afterwards.
tinyxml2::XMLError LoadWholeXmlFile(tinyxml2::XMLDocument& doc, const char* path);
// True when the parse of the text stops at an end tag outside every element (see above).
bool HasStrayTopLevelEndTag(const char* text, size_t size);

// Writes data into an open QSaveFile, makes sure every byte reached the file system, then
// commits. On any failure the temporary file is dropped, the old file stays as it was and
// false is returned (with the reason in *error when given).
bool WriteAndCommit(QSaveFile& file, const char* data, qint64 size, QString* error = nullptr);

// Loads path (UTF-8) into doc.
XmlLoadState LoadXmlFile(tinyxml2::XMLDocument& doc, const QString& path);

// Loads the file at path (bytes passed on as they are) into doc, for the stores that report
// any unreadable file as one failure. False when it cannot be read or parsed; a file that
// exists but does not parse is set aside.
bool LoadXmlOrSetAside(tinyxml2::XMLDocument& doc, const QByteArray& path);

// LoadXmlOrSetAside, then the root element, which must be named rootName (a file with another
// root is set aside too). 0; -102 when the file cannot be read or parsed; -201 for another root.
int LoadXmlRoot(tinyxml2::XMLDocument& doc, const QByteArray& path, const char* rootName,
                tinyxml2::XMLElement*& root);

// Starts a new document: the UTF-8 declaration and an empty root element, which it returns.
tinyxml2::XMLElement* StartXmlDocument(tinyxml2::XMLDocument& doc, const char* root);

// Writes doc as tinyxml2 prints it, through a temporary file renamed over path, so a failed
// write leaves the old file whole. False when the file cannot be written.
bool SaveXmlFile(const tinyxml2::XMLDocument& doc, const QString& path, QString* error = nullptr);

// Renames a broken file to "<path>.broken-<yyyyMMdd-hhmmss>[-n]" and reports it on the debug
// channel. Returns the new name, or an empty text when the rename failed (the file stays).
QString SetBrokenFileAside(const QString& path);

// The usual recovery of a store that must have its file: a missing file may be created with
// defaults; a broken file is set aside first. False when a broken file could not be moved
// (then nothing may be written over it).
bool MayWriteDefaultsOver(XmlLoadState state, const QString& path);

// Copies text into a fixed field of size bytes, zero-filled first; a longer text is cut at a
// UTF-8 character boundary. nullptr leaves the field empty.
void CopyFieldText(char* dst, size_t size, const char* src);

// Leading decimal number of a text: optional blanks, optional sign, digits; 0 when none.
int LeadingInt(const char* text);
// Decimal text of an integer.
QString IntText(long long value);
