#pragma once
// DDNS lookup of devices reached by their DDNS id (address mode 2): the server settings from
// the DDNS group of "../User/Config.ini" and one query per login through the DDNS client
// library, which is loaded from the program folder and bound by name.

#include <QString>

#include <cstdint>
#include <mutex>

constexpr int kDdnsResultSize = 284;

class COsLibrary;

class CDdnsClient
{
public:
    static CDdnsClient* GetInstance();

    // The key of the password in User/Config.ini; its stored form is enciphered with this
    // text as prefix.
    static constexpr const char* kDdnsPasswordKey = "DDNS/LoginPwd";

    // Reads ServerIP, LoginName, LoginPwd (deciphered) and ServerPort of group DDNS; false
    // (nothing read) when the folder "../User" beside the program folder does not exist.
    bool LoadSettings();
    // The same with the program folder given (tests; also fixes where the library is found).
    bool LoadSettings(const QString& appFolder);
    // Program folder that holds the DDNS client library (default: the program's own).
    void SetAppFolder(const QString& appFolder);

    // True when the device is found and result (284 bytes) is filled. code: 3 when the server
    // could not be reached, otherwise left as the caller set it.
    bool QueryDevById(const char* deviceId, uint8_t* result, int* code);
    static void GetDdnsResultText(int code, QString& text);

    // The device's address and port from a query result: the address must be a well-formed IP
    // address and the port 1 to 65535, or nothing is taken (credentials go to no other peer).
    static bool TakeAddress(const uint8_t* result, char* address, size_t addressSize, int32_t* port);

    int32_t ServerPort() const { return m_serverPort; }
    const char* ServerAddress() const { return m_serverAddress; }
    const char* ResolvedAddress() const { return m_resolvedAddress; }
    bool ServerIsHostName() const { return m_serverIsHostName; }
    // Directly from the settings page or a test.
    void SetServer(const QString& address, int32_t port);

private:
    CDdnsClient();
    void* Resolve(const char* name);
    QString AppFolder() const;

    int32_t m_serverPort = 0;
    char m_serverAddress[256] = {};
    char m_resolvedAddress[256] = {};
    char m_loginName[64] = {};
    char m_loginPwd[64] = {};

public:
    // The account the lookups log in with (the password deciphered).
    const char* LoginName() const { return m_loginName; }
    const char* LoginPassword() const { return m_loginPwd; }
    bool m_serverIsHostName = false;

    QString m_appFolder;
    COsLibrary* m_library = nullptr;
};
