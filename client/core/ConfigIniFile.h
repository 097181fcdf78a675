#pragma once
// Config.ini as the client reads and writes it. A file edited by hand can carry a byte-order
// mark, comment lines or lines without "=": the platform's settings reader stumbles over them
// and its writer drops them. Every access here goes through a private copy of the file's
// readable text, and the file itself is only ever replaced whole, through one temporary file
// of a known name; the working copy lives in a folder beside the file named after its process, so
// that these names and the settings lock are all a killed run can leave, and the next start
// tidies them.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

#include "core/WriterForm.h"

class QSettings;

namespace configini {

// The readable text of an INI file: a UTF-8 byte-order mark dropped, comment lines ("#" or
// ";" first) and lines that are neither a section ("[...]") nor hold "=" left out; every other
// line byte for byte.
struct CleanText
{
    QByteArray text;
    int droppedLines = 0;
    bool hadBom = false;
};
CleanText Clean(const QByteArray& raw);

// The readable text with every value in the settings writer's form, as the settings reader must
// see it to read each value as the client does: a typed value is put in ToWriterForm, whole,
// the blanks around it left off; values already in the writer's form stay byte for byte.
QByteArray WriterFormText(const QByteArray& clean);

// Walks INI bytes line by line: hands each line (its line end kept) to `visit` with the section
// it lies in ("" before the first) and whether it is a section's header. `header` tells whether
// a trimmed line opens a section and gives its name; callers differ in how strict that is.
using SectionHeader = bool (*)(const QByteArray& trimmed, QByteArray* name);
using LineVisit = std::function<void(const QByteArray& section, const QByteArray& line, bool isHeader)>;
void ForEachLine(const QByteArray& bytes, SectionHeader header, const LineVisit& visit);

// The temporary file a write goes through before it is renamed over the file.
QString WritingName(const QString& file);

// Replaces the file by the bytes: written to WritingName, synced to the disk and renamed over
// it, keeping its permissions. The file stays as it was when a step fails; why tells.
bool ReplaceFile(const QString& file, const QByteArray& bytes, QString* why);

// Keeps the bytes beside the file as "<file>.bad-<time>" (the owner's alone) unless such a copy
// with the same bytes is already there. The copy's path (empty when it could not be written);
// created tells whether it is new.
QString KeepAside(const QString& file, const QByteArray& bytes, bool* created = nullptr);

// What a commit keeps aside instead of the file's bytes as they were: the settings code puts
// its secrets in their stored form there (settings: the values the file gets). Without one the
// bytes are kept as they were.
using KeptCopyFilter = QByteArray (*)(const QByteArray& bytes, QSettings& settings);
void SetKeptCopyFilter(KeptCopyFilter filter);

// Removes what a killed run of the client can have left beside the file, by name: the write's
// temporary file, the working copy folders ("<file>.working-<pid>-XXXXXX") of processes that are
// gone, the copy older builds made before a write ("<file>.prev", which becomes the file again
// when the file itself is gone) and a settings lock whose owner is gone; and the working copy
// folders older builds left in the temporary folder ("mireo-config-XXXXXX", the user's own,
// holding nothing but copies). Any other file is the operator's and stays.
void TidyLeftovers(const QString& file);

// Test hook: called at each step of an access ("copied": the working copy is made; "synced":
// the changes are in it; "written": the file's temporary file is complete, not yet renamed).
void SetStepHook(void (*hook)(const char* step));

// One access to the file: the settings object works on a private copy of the readable text.
class Access
{
public:
    explicit Access(const QString& file);
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    QSettings& Ini();
    const CleanText& Text() const { return m_text; }
    // Without a working copy the file is read as it stands and must not be changed through
    // Ini(): the settings object would write it itself.
    bool Writable() const { return !m_copy.isEmpty(); }
    // Writes the changes made through Ini() into the file: a line whose text value the access
    // did not change stays as it was in the file, byte for byte (an operator's typed form, quotes
    // and all); every other text value is written in ToWriterForm. When the file had lines that
    // could not be read, it is first kept aside as it was (once). False, with the file as it
    // was, when anything fails; why tells.
    bool Commit(QString* why = nullptr);

    // The key's value as a settings reader without a text codec reads the file as it stands (as
    // the backup program reads it); invalid when it holds no such key.
    QVariant ValueWithoutCodec(const QString& key) const;
    // The key's line is written in ToWriterForm at the next Commit, also when its value stays.
    void Rewrite(const QString& key) { m_lines.remove(key); }

private:
    // Notes each key's line in the file and the value read from it.
    void NoteLines();
    // The file's new text from the settings writer's output.
    QByteArray FileText(const QByteArray& written) const;

    QString m_file;
    QByteArray m_raw;
    bool m_exists = false;
    CleanText m_text;
    QTemporaryDir m_dir;
    QString m_copy;
    std::unique_ptr<QSettings> m_ini;
    QHash<QString, QByteArray> m_lines;   // by key: its line in the file, without the line end
    QHash<QString, QVariant> m_read;      // by key: the value read from that line
};

}  // namespace configini
