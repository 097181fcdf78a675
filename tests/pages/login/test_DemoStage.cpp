// The shipped demo Organization set is what the program itself writes: the first-run
// initialization over the shipped first-run Config.ini with the demo password, questions and
// answers and the automatic login, then the simulated demo devices added through the store.
// The demo set then logs in by itself with the password the README names.

#include "pages/login/FirstRun.h"
#include "pages/login/Initialization.h"
#include "pages/login/Login.h"
#include "pages/login/PasswordRules.h"

#include "core/PasswordCipher.h"
#include "store/DeviceRecord.h"

#include "LoginStage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <cstring>
#include <map>
#include <string>
#include <tinyxml2.h>
#include "TestPaths.h"

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtTestApp);

const QString kResources = testpaths::QData("/../../resources");
const QString kDevsim = testpaths::QData("/../../platform/devsim/devsim.xml");

// The demo credentials, as the README gives them.
constexpr const char* kDemoPassword = "demo1234";
const char* const kDemoAnswers[3] = {"book", "boss", "film"};

// The simulated devices of the demo list, in their order (the LAN-search and cloud devices
// stay out).
const char* const kDemoDevices[] = {"NORV00000001", "NORV00000002", "NORV00000003",
                                    "HIK0001",      "DH0001",       "UNV0001"};
const std::map<std::string, int> kAdapterOfMaker = {{"norv", 0}, {"hik", 1}, {"dahua", 3}, {"uniview", 5}};

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The record the device page would store for a simulated device: addressed devices by IP,
// the P2P camera by its cloud id.
CDeviceRecord RecordOf(const tinyxml2::XMLElement* d)
{
    CDeviceRecord r;
    r.Clear();
    const char* address = d->Attribute("address");
    std::strncpy(r.DevName, d->Attribute("name"), sizeof r.DevName - 1);
    if (address && *address) {
        r.bIp = 0;
        std::strncpy(r.Adress, address, sizeof r.Adress - 1);
    } else {
        r.bIp = 3;
        std::strncpy(r.Adress, d->Attribute("id"), sizeof r.Adress - 1);
    }
    r.Port = d->IntAttribute("port");
    std::strncpy(r.UserName, d->Attribute("user"), sizeof r.UserName - 1);
    EXPECT_TRUE(EncryptPassword(d->Attribute("password"), r.PassWord, r.UserName));
    int channels = 0;
    for (auto* c = d->FirstChildElement("channel"); c; c = c->NextSiblingElement("channel"))
        ++channels;
    r.TotalChannel = channels;
    r.AlarmChannel = d->IntAttribute("alarmIn");
    r.DevType = d->IntAttribute("type");
    r.DevFac = kAdapterOfMaker.at(d->Attribute("maker"));
    r.OrgID = 0;
    r.FirstPlay = 0;
    return r;
}

// Keys whose values name folders of the machine that ran the first run: the shipped set
// leaves them out and the first start fills them in (Login/DefaultPath "true").
bool IsMachinePathLine(const QString& line)
{
    static const QRegularExpression re(QStringLiteral("^(Alarm_\\w+|\\w+Path)="));
    return re.match(line).hasMatch() && !line.startsWith(QLatin1String("DefaultPath="));
}

QByteArray WithoutMachinePaths(const QByteArray& text)
{
    QStringList kept;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n')))
        if (!IsMachinePathLine(line))
            kept << line;
    return kept.join(QLatin1Char('\n')).toUtf8();
}

class DemoStage : public LoginTest::Stage
{
protected:
    QString InitialConfig() const override
    {
        return QString::fromUtf8(ReadFile(kResources + "/FirstRun/Config.ini"));
    }
    void SetUp() override
    {
        Stage::SetUp();
        CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(ConfigPath()));
    }
    // Points the stage at a copy of the shipped demo set.
    void UseShippedDemo()
    {
        for (const char* f : {"Config.ini", "userinfo.xml", "roleinfo.xml", "viewinfo.xml", "data.xml"}) {
            QFile::remove(Org() + "/" + f);
            ASSERT_TRUE(QFile::copy(kResources + "/Organization/" + f, Org() + "/" + f)) << f;
            QFile(Org() + "/" + f).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        Point();
    }
};

TEST_F(DemoStage, ShippedFirstRunFileStartsTheWizard)
{
    EXPECT_EQ(Value("Login/First"), "true");
    EXPECT_EQ(Value("Login/DefaultPath"), "true");
    EXPECT_EQ(Value("Login/AutoLogin"), "false");
    EXPECT_TRUE(Value("Login/PW").isEmpty());
}

TEST_F(DemoStage, ShippedDemoSetIsWhatTheFirstRunAndTheStoreWrite)
{
    const PasswordRules::Failure rules =
        PasswordRules::Check(kDemoPassword, kDemoPassword, PasswordRules::Grade(kDemoPassword));
    EXPECT_EQ(rules.nStep, 0) << "the demo password passes the wizard's own rules";

    FirstRunInput in;
    in.password = QString::fromLatin1(kDemoPassword);
    for (int i = 0; i < 3; ++i) {
        in.questions[i] = CInitialization::QuestionsOfBox(i).value(0);
        in.answers[i] = QString::fromLatin1(kDemoAnswers[i]);
    }
    in.autoLogin = true;
    QString error;
    ASSERT_TRUE(RunFirstRunInitialization(in, &error)) << error.toStdString();
    // The demo stage's own start choices, as the system settings write them: the saved pages
    // (Live View 1 current) and the saved live preview come back, and the device page shows
    // the cloud account tabs beside the first P2P method.
    SetValue("Basic/Init", "2");
    SetValue("Basic/RecoverPreview", "true");
    SetValue("P2P/p2p", "49");

    tinyxml2::XMLDocument sim;
    ASSERT_EQ(sim.LoadFile(kDevsim.toUtf8().constData()), tinyxml2::XML_SUCCESS);
    std::map<std::string, const tinyxml2::XMLElement*> byId;
    for (auto* d = sim.RootElement()->FirstChildElement("device"); d; d = d->NextSiblingElement("device"))
        byId[d->Attribute("id")] = d;
    CConfigStore* store = CConfigStore::GetInstance();
    for (const char* id : kDemoDevices) {
        ASSERT_TRUE(byId.count(id)) << id;
        CDeviceRecord r = RecordOf(byId[id]);
        EXPECT_GT(store->AddDevice(r), 0) << id;
    }
    ASSERT_EQ(store->SaveDeviceXml(), 0);

    // Whatever differs is left in the scratch folder, ready to be shipped.
    const QString rebuilt = QDir::current().absoluteFilePath("rebuilt-demo");
    QDir(rebuilt).removeRecursively();
    QDir().mkpath(rebuilt);
    for (const char* f : {"Config.ini", "userinfo.xml", "roleinfo.xml", "viewinfo.xml", "data.xml"}) {
        QByteArray made = FileBytes(f);
        if (QByteArray(f) == "Config.ini")
            made = WithoutMachinePaths(made);
        QFile out(rebuilt + "/" + f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(made);
        out.close();
        EXPECT_EQ(ReadFile(kResources + "/Organization/" + f).toStdString(), made.toStdString())
            << f << " differs from what the program writes; see " << rebuilt.toStdString();
    }
}

TEST_F(DemoStage, ShippedDemoSetLogsInByItselfWithTheReadmePassword)
{
    UseShippedDemo();
    EXPECT_EQ(Value("Login/First"), "false");
    EXPECT_EQ(Value("Login/DefaultPath"), "true");
    EXPECT_FALSE(ReadFile(ConfigPath()).contains(kDemoPassword));
    ASSERT_TRUE(CLogin::TrySilentLogin());
    CAppContext* ctx = CAppContext::GetInstance();
    EXPECT_EQ(ctx->m_Rights.m_strUserName, "admin");
    EXPECT_EQ(ctx->m_Rights.m_nMenuRight, 65535u);
    EXPECT_EQ(CConfigStore::GetInstance()->GetCurrentUser(), "admin");
    int devices = 0;
    CConfigStore* store = CConfigStore::GetInstance();
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        EXPECT_EQ(d->OrgID, 0) << d->DevNameText();
        d->Release();
        ++devices;
    }
    EXPECT_EQ(devices, int(sizeof kDemoDevices / sizeof kDemoDevices[0]));

    // The remembered password is the README's: typed in, it logs in too.
    SetValue("Login/AutoLogin", "false");
    Point();
    CLogin dlg(nullptr);
    dlg.lineUserName->setText("admin");
    dlg.linePassword->setText(QString::fromLatin1(kDemoPassword));
    LoginTest::BoxCloser boxes;
    QTimer::singleShot(0, [&] { dlg.butLogin->click(); });
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
