// Under a virtual X display, the start-up runs in this process on a stage copy: the first-run
// wizard is filled through its widgets, the login dialog follows (a wrong password, the reset
// of the administrator password, the login with the new one) and the main window opens;
// a later start with the automatic login opens the main window without any dialog. Pictures
// of the wizard's pages, the reset and the login dialog are saved under build/screenshots.

#include "core/Startup.h"
#include "PaintWatch.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/login/FirstRun.h"
#include "pages/login/Forgotpwd.h"
#include "pages/login/Initialization.h"
#include "pages/login/Login.h"
#include "pages/login/LoginSecrets.h"
#include "pages/login/PasswordRules.h"

#include "../core/ScreenshotCheck.h"
#include "LoginStage.h"
#include "../support/PageCheck.h"
#include "../widgets/WidgetTestSkin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include "TestPaths.h"

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtTestApp);

constexpr const char* kNewPassword = "Door#Bell7";
constexpr const char* kResetPassword = "Fresh#Key8";

class EnglishTexts : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile f(m_dir.filePath("Config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[System]\nLanguage=English\n");
        f.close();
        CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(m_dir.filePath("Config.ini")));
    }

private:
    QTemporaryDir m_dir;
};
const auto* g_lang = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

// The widget as it paints itself, once it has been exposed and painted.
QImage Shot(QWidget* w, const QString& name)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w, 10000));
    EXPECT_TRUE(painttest::Repainted(w));
    const QImage img = w->grab().toImage();
    EXPECT_FALSE(ScreenshotCheck::SavePng(img, name).isEmpty()) << name.toStdString();
    return img;
}

QColor At(const QImage& img, QWidget* child, QWidget* window)
{
    const QPoint p = child->mapTo(window, child->rect().center());
    return QColor(img.pixel(p));
}

bool Near(const QColor& a, const QColor& b, int tol = 10)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol
        && std::abs(a.blue() - b.blue()) <= tol;
}

// Runs steps on whatever modal dialog is up, from the event loop, until the start-up ends.
class Driver
{
public:
    explicit Driver(std::function<void(QWidget*)> onModal)
        : m_onModal(std::move(onModal))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w->isVisible() && w != m_busy) {
                m_busy = w;
                m_onModal(w);
            }
        });
        m_timer.start(100);
    }
    // The dialog's next step may be handled again (after it changed page or failed).
    void Again() { m_busy = nullptr; }

private:
    std::function<void(QWidget*)> m_onModal;
    QWidget* m_busy = nullptr;
    QTimer m_timer;
};

class StartUp : public LoginTest::Stage
{
protected:
    QString InitialConfig() const override
    {
        return "[Login]\nFirst=true\n\n[System]\nLanguage=English\n\n[style]\nstyle=2\n";
    }
    bool WithSounds() const override { return true; }

    // Dressed as start-up dresses the program before its first dialog.
    void SetUp() override
    {
        LoginTest::Stage::SetUp();
        DressAsStartup();
    }
    void TearDown() override
    {
        UndressApplication();
        LoginTest::Stage::TearDown();
    }

    // The real start-up, with the main window reported and its loop ended once it shows.
    StartupUi Ui()
    {
        StartupUi ui = MakeStartupUi("Mireo");
        auto real = ui.runMainWindow;
        ui.runMainWindow = [this, real] {
            ++m_mainRuns;
            QTimer::singleShot(500, [this] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<FatherTabWidget*>(w) && w->isVisible())
                        m_mainShown = true;
                // Read while the window runs: its shutdown releases the store.
                m_storeUser = CConfigStore::GetInstance()->GetCurrentUser();
                QCoreApplication::exit(773);
            });
            return real();
        };
        return ui;
    }

    // xmllint on the file; data.xml's format has three top-level elements, so its elements
    // are checked inside one wrapping element.
    void ExpectWellFormed(const QString& file)
    {
        QString path = Org() + "/" + file;
        if (file == "data.xml") {
            QByteArray body = FileBytes(file);
            body.remove(0, body.indexOf("?>") + 2);
            path = root.filePath("data-wrapped.xml");
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<wrap>" + body + "</wrap>\n");
        }
        QProcess lint;
        lint.start("xmllint", {"--noout", path});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode(), 0) << file.toStdString() << lint.readAllStandardError().toStdString();
    }

    int m_mainRuns = 0;
    bool m_mainShown = false;
    QString m_storeUser;
};

TEST_F(StartUp, WizardThenLoginWithAResetPasswordOpensTheMainWindow)
{
    const QColor lit(237, 70, 2);
    int wizardSteps = 0, loginSteps = 0, resets = 0;
    QStringList boxes;
    Driver* self = nullptr;
    Driver driver([&](QWidget* w) {
        if (auto* wiz = qobject_cast<CInitialization*>(w)) {
            if (wiz->stackedWidget->currentIndex() == 0) {
                QTest::keyClicks(wiz->linePassword, kNewPassword);
                QTest::keyClicks(wiz->lineConfirm, kNewPassword);
                const QImage page1 = Shot(wiz, "login_wizard_page1");
                for (QLabel* bar : {wiz->labGrade1, wiz->labGrade2, wiz->labGrade3})
                    EXPECT_TRUE(Near(At(page1, bar, wiz), lit)) << bar->objectName().toStdString();
                EXPECT_GT(ScreenshotCheck::DistinctColours(page1, QRect(QPoint(0, 27), wiz->labSetting1->size())), 3);
                ++wizardSteps;
                wiz->btnNext->click();
                self->Again();
            } else {
                wiz->comQuestion[1]->setCurrentIndex(2);
                QTest::keyClicks(wiz->lineAnswer[0], "Lighthouse");
                QTest::keyClicks(wiz->lineAnswer[1], "Rex the dog");
                QTest::keyClicks(wiz->lineAnswer[2], "Harbour town");
                const QImage page2 = Shot(wiz, "login_wizard_page2");
                // The step header now marks the second step: its band has the accent colour.
                const QPoint step2 = wiz->labProtecion2->mapTo(wiz, QPoint(200, 20));
                const QPoint step1 = wiz->labSetting2->mapTo(wiz, QPoint(100, 20));
                EXPECT_NE(QColor(page2.pixel(step2)), QColor(page2.pixel(step1)));
                ++wizardSteps;
                QTimer::singleShot(0, wiz->btnOk, &QPushButton::click);
            }
            return;
        }
        if (auto* box = qobject_cast<CInformation*>(w)) {
            if (QLabel* t = box->findChild<QLabel*>("labtext"))
                boxes << t->text();
            Shot(box, "login_failed_message");
            box->close();
            self->Again();
            return;
        }
        if (auto* reset = qobject_cast<CForgotpwd*>(w)) {
            // A wrong answer first: the whole message shows.
            reset->lineAnswer[0]->setText("Lighthouse");
            reset->lineAnswer[1]->setText("Rex");
            reset->lineAnswer[2]->setText("Harbour town");
            reset->btnNext->click();
            EXPECT_EQ(reset->stackedWidget->currentIndex(), 1);
            Shot(reset, "login_reset_wrong_answer");
            const QStringList cut = pagecheck::CheckPage(reset, "Password reset");
            EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
            reset->lineAnswer[0]->setText("Lighthouse");
            reset->lineAnswer[1]->setText("Rex the dog");
            reset->lineAnswer[2]->setText("Harbour town");
            Shot(reset, "login_reset_questions");
            reset->btnNext->click();
            EXPECT_EQ(reset->stackedWidget->currentIndex(), 0);
            QTest::keyClicks(reset->linePassword, kResetPassword);
            QTest::keyClicks(reset->lineConfirm, kResetPassword);
            Shot(reset, "login_reset_password");
            EXPECT_TRUE(reset->rect().contains(reset->btnOk->mapTo(reset, reset->btnOk->rect().bottomRight())));
            ++resets;
            reset->btnOk->click();
            self->Again();
            return;
        }
        if (auto* login = qobject_cast<CLogin*>(w)) {
            ++loginSteps;
            if (loginSteps == 1)
                EXPECT_EQ(login->lineUserName->text(), "");   // no login stored by the wizard
            login->lineUserName->setText("admin");
            if (loginSteps == 1) {
                login->linePassword->setText("not it");
                Shot(login, "login_dialog");
                // The eye lies inside the password field, the close button inside the dialog.
                EXPECT_TRUE(login->linePassword->geometry().contains(login->btnSee->geometry()));
                EXPECT_TRUE(login->rect().contains(QRect(login->butclose->mapTo(login, QPoint(0, 0)), login->butclose->size())));
                const QStringList cut = pagecheck::CheckPage(login, "Login");
                EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
                QTimer::singleShot(0, login->butLogin, &QPushButton::click);
            } else if (loginSteps == 2) {
                // The failed attempt offered the reset.
                login->linePassword->setText("not it");
                QTimer::singleShot(0, login->butLogin, &QPushButton::click);
            } else if (resets == 0) {
                EXPECT_FALSE(login->butForget->isHidden());
                QTimer::singleShot(0, login->butForget, &QPushButton::click);
            } else {
                login->linePassword->clear();
                QTest::keyClicks(login->linePassword, kResetPassword);
                QTimer::singleShot(0, login->butLogin, &QPushButton::click);
            }
            self->Again();
        }
    });
    self = &driver;

    const int exitCode = RunStartupDecisions(true, Ui());
    EXPECT_EQ(exitCode, 773);
    EXPECT_EQ(wizardSteps, 2);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(m_mainRuns, 1);
    EXPECT_TRUE(m_mainShown);
    EXPECT_EQ(boxes, QStringList({"Login failed: invalid user name or password!",
                                  "Login failed: invalid user name or password!"}));

    for (const char* file : {"roleinfo.xml", "userinfo.xml", "viewinfo.xml", "data.xml"})
        ExpectWellFormed(file);
    EXPECT_EQ(Value("Login/First"), "false");
    EXPECT_EQ(Value("Login/Question2"), CInitialization::QuestionsOfBox(1).at(2));
    EXPECT_FALSE(Value("Login/Answer1").isEmpty());
    EXPECT_EQ(Value("Login/User"), "admin");
    const QByteArray config = FileBytes("Config.ini");
    for (const char* secret : {kNewPassword, kResetPassword, "Lighthouse", "Harbour town"})
        EXPECT_FALSE(config.contains(secret)) << secret;
    EXPECT_TRUE(LoginSecrets::CheckCredentials("admin", kResetPassword));
    EXPECT_FALSE(LoginSecrets::CheckCredentials("admin", kNewPassword));
    EXPECT_EQ(CAppContext::GetInstance()->m_Rights.m_strUserName, "admin");
}

TEST_F(StartUp, AutomaticLoginOpensTheMainWindowUnseen)
{
    FirstRunInput in;
    in.password = kNewPassword;
    for (int i = 0; i < 3; ++i) {
        in.questions[i] = CInitialization::QuestionsOfBox(i).at(0);
        in.answers[i] = "answer";
    }
    in.autoLogin = true;
    ASSERT_TRUE(RunFirstRunInitialization(in));
    // The next start: the context as the program builds it from Config.ini.
    Point();
    bool dialogSeen = false;
    Driver driver([&](QWidget* w) {
        dialogSeen = true;
        w->close();
    });
    const int exitCode = RunStartupDecisions(Value("Login/First") == "true", Ui());
    EXPECT_EQ(exitCode, 773);
    EXPECT_FALSE(dialogSeen);
    EXPECT_EQ(m_mainRuns, 1);
    EXPECT_TRUE(m_mainShown);
    EXPECT_EQ(CAppContext::GetInstance()->m_Rights.m_strUserName, "admin");
    EXPECT_EQ(m_storeUser, "admin");
}

} // namespace
