#pragma once
// Login panels of the Ali and Danale cloud accounts, the first page of the device list page's
// cloud tabs. A panel checks its two fields, remembers them in Config.ini (the password
// enciphered), sends its login notify through the main window and waits with a spinner for the
// main window's result signal. The Danale panel also shows the outcome of every Danale
// operation and opens the registration and password reset dialogs.

#include <QWidget>

#include <functional>

class CWaitingDialog;
class QDialog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

struct Ui_CloudLoginPanel
{
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* widget = nullptr;
    QLineEdit* lineUserName = nullptr;
    QLabel* labUserName = nullptr;
    QLineEdit* linePassword = nullptr;
    QLabel* labPassword = nullptr;
    QCheckBox* checkRemember = nullptr;
    QCheckBox* checkAutoLogin = nullptr;
    QPushButton* butLogin = nullptr;
    QPushButton* butInitialization = nullptr;  // Danale panel only
    QPushButton* butForget = nullptr;          // Danale panel only
    void setupUi(QWidget* panel, bool withAccountButtons);
};

// What is common to both panels.
class CCloudLoginPanel : public QWidget
{
    Q_OBJECT
public:
    // How long a login waits for its answer before the panel gives up (tests shorten it).
    static constexpr int kDefaultWaitMs = 60000;
    static void SetWaitTimeoutMs(int ms);
    static int WaitTimeoutMs();

    const Ui_CloudLoginPanel& Form() const { return ui; }
    CWaitingDialog* Waiting() const { return m_pWaiting; }
    bool IsWaiting() const { return m_bWaiting; }

signals:
    void sig_LoginSuccess();

public slots:
    void btnLoginclicked();

protected:
    CCloudLoginPanel(QWidget* parent, const char* group, int loginCommand, bool withAccountButtons);
    // Leaves Waiting: spinner stopped and hidden, panel enabled.
    void EndWaiting();
    void timerEvent(QTimerEvent* event) override;

    Ui_CloudLoginPanel ui;

private:
    void ReadRemembered();
    void WriteRemembered();

    const char* m_group;
    int m_nLoginCommand;
    CWaitingDialog* m_pWaiting = nullptr;
    bool m_bWaiting = false;
    int m_nTimer = 0;
};

class CLoginAli : public CCloudLoginPanel
{
    Q_OBJECT
public:
    explicit CLoginAli(QWidget* parent = nullptr);

public slots:
    void slot_AliLoginResult(int loggedIn, int error);
};

class CLogindanale : public CCloudLoginPanel
{
    Q_OBJECT
public:
    explicit CLogindanale(QWidget* parent = nullptr);

    // Runs a registration or reset dialog modally (replaceable for tests: the hook gets the
    // constructed dialog and runs it instead of exec()).
    using DialogRunner = std::function<void(QDialog*)>;
    static void SetDialogRunner(DialogRunner runner);

signals:
    void sig_code();
    void sig_updataTable();

public slots:
    void btnInitclicked();
    void btnForgrtclicked();
    void slot_DanaResult(int notify, int result);

private:
    template <typename Dialog>
    void RunDialog();
};
