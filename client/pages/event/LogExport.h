#pragma once
// The Log page's export file: root "Loginfo", one "loginfo" element per table row, top down,
// with one attribute per column named after the column's header text.
//
// The table is copied into a LogExportTable on the GUI thread before the worker starts, so the
// worker never reads widgets that the operator may change meanwhile.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct LogExportTable
{
    QStringList headers;         // header texts, left to right
    QVector<QStringList> rows;   // cell texts of each row, top down, as many as headers
};

// Result of writing the export file (the page's sig_results values).
enum LogExportResult
{
    kLogExportNoFile = 0,   // no file name was chosen
    kLogExportWritten = 1,
    kLogExportFailed = 2,   // the file could not be written; an older file stays as it was
};

// A header text made a valid XML attribute name: characters XML refuses in a name become "_",
// and a "_" is put in front when the first character cannot start a name. Valid names stay
// as they are ("No.", "Time").
QString LogExportAttributeName(const QString& header);

// Writes the table as the export document to path through a temporary file renamed into
// place. kLogExportWritten or kLogExportFailed (with the reason in *error when given).
int WriteLogExportFile(const LogExportTable& table, const QString& path, QString* error = nullptr);

// The writer the page's worker calls; tests put a slower one in its place. Null restores
// WriteLogExportFile.
using LogExportWriter = std::function<int(const LogExportTable&, const QString& path)>;
void SetLogExportWriter(LogExportWriter writer);
LogExportWriter CurrentLogExportWriter();
