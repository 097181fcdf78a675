// DDNS lookup: settings, result texts, answer checks, and queries through the DDNS client
// library stand-in over the simulated device set.

#include <QHostInfo>
#include "core/SettingsCipher.h"
#include "logic/DdnsClient.h"

#include <QSettings>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include "TestPaths.h"

#ifdef HAVE_KORBEL
#include "platform/devsim/DevSim.h"
#include "platform/korbel/Korbel.h"
#endif

namespace {

void PutWord(uint8_t* rec, int off, int32_t v)
{
    std::memcpy(rec + off, &v, 4);
}

struct AnswerCase {
    const char* address;
    int32_t w132, w140, w144, w148;
    bool ok;
    int32_t port;
};

class DdnsAnswerTable : public ::testing::TestWithParam<AnswerCase> {};

}  // namespace

TEST_P(DdnsAnswerTable, TakesOnlyWellFormedAddressesAndPorts)
{
    const AnswerCase& c = GetParam();
    uint8_t rec[kDdnsResultSize] = {};
    std::strncpy(reinterpret_cast<char*>(rec + 64), c.address, 63);
    PutWord(rec, 132, c.w132);
    PutWord(rec, 140, c.w140);
    PutWord(rec, 144, c.w144);
    PutWord(rec, 148, c.w148);
    char address[64] = "unchanged";
    int32_t port = -5;
    EXPECT_EQ(CDdnsClient::TakeAddress(rec, address, sizeof address, &port), c.ok);
    if (c.ok) {
        EXPECT_STREQ(address, c.address);
        EXPECT_EQ(port, c.port);
    } else {
        EXPECT_STREQ(address, "unchanged");
        EXPECT_EQ(port, -5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DdnsAnswerTable,
    ::testing::Values(AnswerCase{"192.168.8.10", 1, 0, 6036, 0, true, 6036},
                      AnswerCase{"192.168.8.10", 7000, 0, 0, 0, true, 7000},   // all three zero: port at 132
                      AnswerCase{"192.168.8.10", 7000, 1, 0, 0, false, 0},     // port 0 otherwise
                      AnswerCase{"10.0.0.1", 0, 0, 70000, 0, false, 0},        // port out of range
                      AnswerCase{"", 0, 0, 6036, 0, false, 0},
                      AnswerCase{"evil.example.com", 0, 0, 6036, 0, false, 0}, // names are not answers
                      AnswerCase{"10.1", 0, 0, 6036, 0, false, 0},             // short forms refused
                      AnswerCase{"10.0.0.1; rm", 0, 0, 6036, 0, false, 0},
                      AnswerCase{"fe80::1", 0, 0, 8000, 0, true, 8000}));

TEST(DdnsClient, ResultTexts)
{
    QString text = "old";
    CDdnsClient::GetDdnsResultText(3, text);
    EXPECT_EQ(text, "DDNS Cannot Connect to The DDNS Server");
    CDdnsClient::GetDdnsResultText(0, text);
    EXPECT_EQ(text, "DDNS Interal Error");
    CDdnsClient::GetDdnsResultText(9, text);
    EXPECT_EQ(text, "DDNS Query By ID Timeout");
    for (int code : {10, -1, 1000}) {
        CDdnsClient::GetDdnsResultText(code, text);
        EXPECT_EQ(text, "Tip.DDNS UnKnown Error") << code;
    }
}

TEST(DdnsClient, SettingsFromTheUserFolder)
{
    QTemporaryDir root;
    const QString app = root.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(app));
    CDdnsClient* ddns = CDdnsClient::GetInstance();
    EXPECT_FALSE(ddns->LoadSettings(app));  // no ../User folder: nothing read

    ASSERT_TRUE(QDir().mkpath(root.path() + "/User"));
    QFile ini(root.path() + "/User/Config.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[DDNS]\nServerIP=ddns.example.org\nLoginName=me\nLoginPwd=secret\nServerPort=9123\n");
    ini.close();
    ASSERT_TRUE(ddns->LoadSettings(app));
    EXPECT_STREQ(ddns->ServerAddress(), "ddns.example.org");
    EXPECT_EQ(ddns->ServerPort(), 9123);
    EXPECT_TRUE(ddns->ServerIsHostName());
    ddns->SetServer("127.0.0.1", 9123);
    EXPECT_FALSE(ddns->ServerIsHostName());
    EXPECT_STREQ(ddns->LoginPassword(), "secret");   // typed in by hand: taken as it is

    // The stored form is enciphered like the other Config.ini secrets.
    QString stored;
    ASSERT_TRUE(SettingsCipher::Encipher("s3cret,=;", CDdnsClient::kDdnsPasswordKey, stored));
    ASSERT_FALSE(stored.contains("s3cret"));
    {
        QSettings settings(root.path() + "/User/Config.ini", QSettings::IniFormat);
        settings.setValue("DDNS/LoginPwd", stored);
    }
    ASSERT_TRUE(ddns->LoadSettings(app));
    EXPECT_STREQ(ddns->LoginName(), "me");
    EXPECT_STREQ(ddns->LoginPassword(), "s3cret,=;");
}

TEST(DdnsClient, UnreachableServerGivesCodeThree)
{
    QTemporaryDir empty;  // no DDNS client library there
    CDdnsClient* ddns = CDdnsClient::GetInstance();
    ddns->SetAppFolder(empty.path());
    ddns->SetServer("localhost", 7070);
    uint8_t rec[kDdnsResultSize];
    int code = 0;
    EXPECT_FALSE(ddns->QueryDevById("aa:bb", rec, &code));
    EXPECT_EQ(code, 3);
    EXPECT_STREQ(ddns->ResolvedAddress(), "");  // dropped so that the next query resolves again
}

#ifdef HAVE_KORBEL
namespace {
const char* kDdnsSet = R"(<?xml version="1.0"?>
<devsim speed="1">
  <device maker="norv" name="Dyn" address="10.9.0.1" port="6036" password="pw" type="2" ddns="DYN-0001">
    <channel index="0"/>
  </device>
</devsim>)";
}

TEST(DdnsClient, QueriesThroughTheLibraryAndClosesEveryConnection)
{
    std::string err;
    ASSERT_TRUE(devsim::LoadText(kDdnsSet, "", &err)) << err;
    CDdnsClient* ddns = CDdnsClient::GetInstance();
    ddns->SetAppFolder(testpaths::QStage("/bin"));

    // A host-name server is resolved once and the answer kept. A bare machine without a hosts
    // file cannot resolve "localhost"; the server is then given by its address.
    const bool bHostNames = QHostInfo::fromName(QStringLiteral("localhost")).error() == QHostInfo::NoError;
    ddns->SetServer(bHostNames ? "localhost" : "127.0.0.1", 7070);
    uint8_t rec[kDdnsResultSize];
    int code = 0;
    ASSERT_TRUE(ddns->QueryDevById("DYN-0001", rec, &code));
    if (bHostNames)
        EXPECT_STREQ(ddns->ResolvedAddress(), "127.0.0.1");
    char address[64];
    int32_t port = 0;
    ASSERT_TRUE(CDdnsClient::TakeAddress(rec, address, sizeof address, &port));
    EXPECT_STREQ(address, "10.9.0.1");
    EXPECT_EQ(port, 6036);

    // Unknown id: false, the code left as the caller set it.
    code = 0;
    EXPECT_FALSE(ddns->QueryDevById("NOPE", rec, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Korbel_OpenConnections(), 0);

    // Port 0: connection refused, code 3, the resolved address dropped.
    ddns->SetServer("127.0.0.1", 0);
    EXPECT_FALSE(ddns->QueryDevById("DYN-0001", rec, &code));
    EXPECT_EQ(code, 3);
}
#endif
