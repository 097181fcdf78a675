/*
 * Looks up a device's network address by its id through a DDNS server, using a client library
 * bound at run time. Settings are loaded first and fix the server, its port and the program
 * folder; a query then connects, asks for one record and closes the handle again. The raw record
 * goes back to the caller, and a separate static check takes an address and port out of it. A
 * resolved host address is kept between queries until the server changes or a connection fails.
 */
#include "logic/DdnsClient.h"

#include "core/SettingsCipher.h"
#include "platform/os/LibraryLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QSettings>

#include <cstring>

#include <arpa/inet.h>

namespace {

std::mutex g_ddnsMutex;

// These signatures have to match the library's exports exactly: the functions are bound by name
// from untyped pointers, so neither compiler nor linker notices a difference.
typedef int32_t (*PFN_Korbel_ConnectDDNSServer)(const char* server, int32_t port);
typedef int32_t (*PFN_Korbel_QueryDevByID)(int32_t handle, const char* deviceId, void* record, int32_t timeoutMs);
typedef void (*PFN_Korbel_Close)(int32_t handle);

constexpr const char* kKorbelLibrary = "libkorbel.so";

// Needs a size of at least 1, since size - 1 would wrap at 0. Longer text is cut to leave a
// terminating zero: a 64-byte field keeps at most 63 bytes.
void CopyText(char* dst, size_t size, const QByteArray& src)
{
    std::memset(dst, 0, size);
    size_t n = static_cast<size_t>(src.size());
    if (n > size - 1)
        n = size - 1;
    std::memcpy(dst, src.constData(), n);
}

// Copies the bytes instead of casting the pointer, because p + off need not be aligned for an
// int32_t. The value is read in the host's byte order.
int32_t WordAt(const uint8_t* p, int off)
{
    int32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
}

QString ProgramFolder()
{
    // Qt knows the program's directory only once an application object exists; before that the
    // link in /proc is followed, with the current directory as last resort.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return target.isEmpty() ? QDir::currentPath() : QFileInfo(target).absolutePath();
}

}  // namespace

CDdnsClient* CDdnsClient::GetInstance()
{
    static CDdnsClient instance;
    std::lock_guard<std::mutex> lock(g_ddnsMutex);
    return &instance;
}

CDdnsClient::CDdnsClient() = default;

QString CDdnsClient::AppFolder() const
{
    return m_appFolder.isEmpty() ? ProgramFolder() : m_appFolder;
}

void CDdnsClient::SetAppFolder(const QString& appFolder)
{
    if (appFolder == m_appFolder)
        return;
    m_appFolder = appFolder;
    // Look the library up again in the new folder; one that was loaded stays mapped.
    if (m_library && !m_library->IsLoaded())
        delete m_library;
    m_library = nullptr;
}

bool CDdnsClient::LoadSettings()
{
    return LoadSettings(AppFolder());
}

bool CDdnsClient::LoadSettings(const QString& appFolder)
{
    // Set before the folder check, so the library folder changes even when false is returned.
    SetAppFolder(appFolder);
    const QString userDir = QDir(appFolder).absoluteFilePath(QStringLiteral("../User"));
    if (!QDir(userDir).exists())
        return false;
    QSettings ini(userDir + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("DDNS"));
    SetServer(ini.value(QStringLiteral("ServerIP")).toString(), ini.value(QStringLiteral("ServerPort")).toInt());
    CopyText(m_loginName, sizeof m_loginName, ini.value(QStringLiteral("LoginName")).toString().toUtf8());
    // Kept enciphered like the other Config.ini secrets (its own key name as prefix); a value
    // typed into the file by hand, not a stored form, is taken as it is.
    const QString stored = ini.value(QStringLiteral("LoginPwd")).toString();
    QString plain;
    if (stored.isEmpty() || !SettingsCipher::Decipher(stored, QLatin1String(kDdnsPasswordKey), plain))
        plain = stored;
    CopyText(m_loginPwd, sizeof m_loginPwd, plain.toUtf8());
    ini.endGroup();
    return true;
}

void CDdnsClient::SetServer(const QString& address, int32_t port)
{
    CopyText(m_serverAddress, sizeof m_serverAddress, address.toUtf8());
    m_serverPort = port;
    // An address resolved for the previous server must not be used for the new one.
    std::memset(m_resolvedAddress, 0, sizeof m_resolvedAddress);
    QHostAddress ip;
    m_serverIsHostName = !ip.setAddress(QString::fromUtf8(m_serverAddress));
}

// The library is loaded on first use. A failed load keeps its object, so later calls don't try
// again until the program folder changes.
void* CDdnsClient::Resolve(const char* name)
{
    if (!m_library) {
        m_library = new COsLibrary;
        const QString path = QDir(AppFolder()).absoluteFilePath(QString::fromLatin1(kKorbelLibrary));
        if (!m_library->Load(path))
            qWarning("DDNS client library not loaded: %s", qPrintable(m_library->ErrorString()));
    }
    return m_library->Resolve(name);
}

bool CDdnsClient::QueryDevById(const char* deviceId, uint8_t* result, int* code)
{
    char server[256] = {};
    if (!m_serverIsHostName) {
        std::memcpy(server, m_serverAddress, sizeof server);
    } else if (m_resolvedAddress[0]) {
        std::memcpy(server, m_resolvedAddress, sizeof server);
    } else {
        // Blocks the calling thread until the name lookup ends; the kept result spares later
        // queries this wait.
        const QHostInfo info = QHostInfo::fromName(QString::fromUtf8(m_serverAddress));
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty()) {
            CopyText(m_resolvedAddress, sizeof m_resolvedAddress, info.addresses().first().toString().toUtf8());
            std::memcpy(server, m_resolvedAddress, sizeof server);
        }
    }

    auto connect = reinterpret_cast<PFN_Korbel_ConnectDDNSServer>(Resolve("Korbel_ConnectDDNSServer"));
    auto query = reinterpret_cast<PFN_Korbel_QueryDevByID>(Resolve("Korbel_QueryDevByID"));
    auto close = reinterpret_cast<PFN_Korbel_Close>(Resolve("Korbel_Close"));
    const int32_t handle = connect ? connect(server, m_serverPort) : -1;
    if (handle < 0) {
        // Dropping the kept address makes the next query resolve the host name again, in case the
        // server has moved. A missing connect function ends here too, with code 3.
        std::memset(m_resolvedAddress, 0, sizeof m_resolvedAddress);
        if (code)
            *code = 3;
        return false;
    }
    // The library fills a local record, so the caller's buffer stays untouched unless the query
    // succeeds.
    uint8_t record[kDdnsResultSize];
    std::memset(record, 0, sizeof record);
    bool found = false;
    if (query && deviceId && query(handle, deviceId, record, 6000) == 0) {
        if (result)
            std::memcpy(result, record, sizeof record);
        found = true;
    }
    if (close)
        close(handle);
    return found;
}

void CDdnsClient::GetDdnsResultText(int code, QString& text)
{
    static const char* const kTexts[] = {
        "DDNS Interal Error",
        "DDNSNo Error",
        "DDNS Invalid Ip or Port",
        "DDNS Cannot Connect to The DDNS Server",
        "DDNS Send Login Request Failed",
        "DDNS User Name or Password Is Not Correct",
        "DDNS Login to The DDNS Server Timeout",
        "DDNS Send Query By ID Request Failed",
        "DDNS The Device of This ID Is Not Existed",
        "DDNS Query By ID Timeout",
    };
    // Codes 0 to 9 index the table, so the 3 set by a failed connection gives "DDNS Cannot Connect
    // to The DDNS Server"; -1 or 10 gives the fallback text.
    text.clear();
    if (code >= 0 && code < 10)
        text = QString::fromLatin1(kTexts[code]);
    else
        text = QStringLiteral("Tip.DDNS UnKnown Error");
}

bool CDdnsClient::TakeAddress(const uint8_t* result, char* address, size_t addressSize, int32_t* port)
{
    if (!result || !address || addressSize == 0 || !port)
        return false;
    // One byte more than the 64-byte field, so text that fills it completely still ends in a zero.
    char text[65];
    std::memcpy(text, result + 64, 64);
    text[64] = 0;
    // Strict forms only (dotted quad or IPv6), never a short or host-name form.
    unsigned char buf[16];
    if (inet_pton(AF_INET, text, buf) != 1 && inet_pton(AF_INET6, text, buf) != 1)
        return false;
    int32_t p = WordAt(result, 144);
    // The word at 132 counts only when those at 140, 144 and 148 are all zero. With 8000 at 132
    // and zeros elsewhere the port is 8000; with 80 at 148 and 0 at 144 it stays 0 and is refused
    // below.
    if (p == 0 && WordAt(result, 140) == 0 && WordAt(result, 148) == 0)
        p = WordAt(result, 132);
    if (p <= 0 || p > 65535)
        return false;
    const size_t n = std::strlen(text);
    if (n + 1 > addressSize)
        return false;
    std::memset(address, 0, addressSize);
    std::memcpy(address, text, n);
    *port = p;
    return true;
}
