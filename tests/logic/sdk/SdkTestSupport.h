/*
 * Gives SDK tests a throwaway program folder and a way to steer the test libraries placed in it. A
 * test copies a library in with TempProgram, writes an SDKInfo.xml built from the entry helpers,
 * and opens the copied path with LibControl to read the call log or change the library's answers.
 * LibControl looks up each control by export name at the time of the call and falls back to a
 * fixed result when the export is missing. The folder must outlive the work on its files, since
 * QTemporaryDir deletes it on destruction.
 */
#pragma once
// Helpers of the SDK tests: a scratch program folder with its SDK folder, copies of the test
// libraries in it, and the controls the test libraries export.

#include "SdkTestLog.h"
#include "logic/SdkModule.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sdktest {

// The controls of one loaded test library (the same handle the binding uses).
class LibControl {
public:
    // A failed load shows as a null handle, so a test should check Ok() before relying on the
    // controls.
    explicit LibControl(const QString& path) : m_handle(sdkmodule::Load(path)) {}
    bool Ok() const { return m_handle != nullptr; }

    // Fetches the log as one text of at most 64 KiB and cuts it at each newline: "A()\nB()\n"
    // gives two lines. Text after the last newline is dropped, and a library without the export
    // gives an empty list.
    std::vector<std::string> TakeLog() const
    {
        std::vector<std::string> lines;
        auto fn = reinterpret_cast<int (*)(char*, int)>(sdkmodule::ResolveExport(m_handle, "TestSdk_TakeLog"));
        if (!fn)
            return lines;
        std::string buf(1 << 16, '\0');
        const int n = fn(&buf[0], static_cast<int>(buf.size()));
        // Cuts the buffer to the length the library reported, so the zero filling is not searched.
        buf.resize(static_cast<size_t>(n));
        size_t start = 0;
        for (size_t nl = buf.find('\n'); nl != std::string::npos; nl = buf.find('\n', start)) {
            lines.push_back(buf.substr(start, nl - start));
            start = nl + 1;
        }
        return lines;
    }
    void SetFail(const char* name) const
    {
        auto fn = reinterpret_cast<void (*)(const char*)>(sdkmodule::ResolveExport(m_handle, "TestSdk_SetFail"));
        if (fn)
            fn(name);
    }
    // -1 means the export is missing, which keeps it apart from a real count of 0.
    int UnInitCount() const
    {
        auto fn = reinterpret_cast<int (*)()>(sdkmodule::ResolveExport(m_handle, "TestSdk_UnInitCount"));
        return fn ? fn() : -1;
    }
    QString InitCwd() const
    {
        auto fn = reinterpret_cast<int (*)(char*, int)>(sdkmodule::ResolveExport(m_handle, "TestSdk_InitCwd"));
        // The zeroed buffer makes the result an empty string when the export is missing.
        char buf[1024] = {0};
        if (fn)
            fn(buf, sizeof buf);
        return QString::fromUtf8(buf);
    }
    // The test adapter copies the bytes during the call, so the vector may go away afterwards.
    void SetStream(const std::vector<uint8_t>& data, int chunk) const
    {
        auto fn = reinterpret_cast<void (*)(const uint8_t*, int, int)>(
            sdkmodule::ResolveExport(m_handle, "TestSdk_SetStream"));
        if (fn)
            fn(data.data(), static_cast<int>(data.size()), chunk);
    }
    int FireDecodePassword(int port, int value) const
    {
        auto fn = reinterpret_cast<int (*)(int32_t, int32_t)>(
            sdkmodule::ResolveExport(m_handle, "TestSdk_FireDecodePassword"));
        return fn ? fn(port, value) : -1;
    }

private:
    sdkmodule::Handle m_handle;
};

// A scratch program folder with an SDK folder; libraries are copied in (a fresh copy is a
// fresh library instance with its own state).
class TempProgram {
public:
    TempProgram() { QDir(m_dir.path()).mkpath(QStringLiteral("SDK")); }
    QString AppFolder() const { return m_dir.path(); }
    QString SdkFolder() const { return m_dir.path() + QStringLiteral("/SDK"); }
    QString SdkPath(const QString& rel) const { return SdkFolder() + QLatin1Char('/') + rel; }

    // Copies a library to SDK/<rel>, creating folders; returns the absolute path.
    QString CopyLib(const char* source, const QString& rel) const
    {
        const QString dest = SdkPath(rel);
        QDir().mkpath(QFileInfo(dest).absolutePath());
        // QFile::copy does not overwrite an existing file, so an earlier copy has to be removed
        // first.
        QFile::remove(dest);
        // A failed copy marks the test as failed but does not stop it; the path is returned either
        // way.
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(source), dest)) << dest.toStdString();
        return dest;
    }
    void WriteFile(const QString& rel, const QByteArray& text) const
    {
        const QString dest = SdkPath(rel);
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile f(dest);
        // ASSERT_TRUE returns from this function only, which is why it must be void. The calling
        // test carries on unless it checks for the failure.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    void WriteSdkInfo(const QByteArray& xml) const { WriteFile(QStringLiteral("SDKInfo.xml"), xml); }

private:
    QTemporaryDir m_dir;
};

// The two lists of SDKInfo.xml around the given entries.
inline QByteArray SdkInfoXml(const QByteArray& netEntries, int netNumber, const QByteArray& playEntries,
                             int playNumber)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NetSDK><Total Number=\"" + QByteArray::number(netNumber)
           + "\">" + netEntries + "</Total></NetSDK>\n<PlaySDK><Total Number=\"" + QByteArray::number(playNumber)
           + "\">" + playEntries + "</Total></PlaySDK>\n";
}

// The values go into the attributes without escaping, so they must not contain quotes, ampersands
// or angle brackets. Children is ready-made XML placed inside the element, which allows nested
// entries.
inline QByteArray NetEntry(const char* path, int fac, const char* dir, const char* info, int decode,
                           const QByteArray& children = QByteArray())
{
    return QByteArray("<NetSDKName path=\"") + path + "\" fac=\"" + QByteArray::number(fac) + "\" Dirpath=\"" + dir
           + "\" Info=\"" + info + "\" decode=\"" + QByteArray::number(decode) + "\">" + children + "</NetSDKName>";
}

inline QByteArray PlayEntry(const char* path, int fac, const char* dir)
{
    return QByteArray("<PlaySDKName path=\"") + path + "\" fac=\"" + QByteArray::number(fac) + "\" Dirpath=\"" + dir
           + "\"/>";
}

}  // namespace sdktest
