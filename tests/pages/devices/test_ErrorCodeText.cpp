// Texts of the cloud service's result codes: listed codes in the current language, shared texts,
// the fallback for any other code, and the key itself where a language file lacks a text.

#include "CloudPanelKit.h"

#include "core/AppContext.h"

using cloudtest::UseLanguage;

// Each case chooses its language; the program's next tests start without one.
class ErrorCodeText : public ::testing::Test
{
protected:
    void TearDown() override { cloudtest::ForgetLanguage(); }
};

TEST_F(ErrorCodeText, CodesGiveTheirTextsAndOthersTheFallback)
{
    bridgetest::App();
    UseLanguage(QStringLiteral("English"));
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Success"},
        {1002, "User not exist"},
        {2200, "User not exist"},
        {2150, "Incorrect verification code"},
        {2250, "Incorrect verification code"},
        {8003, "Unknown error"},
        {8010, "Network error-8010"},
        {8016, "Incorrect username/password"},
        {80022, "User account or password wrong"},
        {100032, "Safe guard plan not exist"},
        {2013, "Unknow error(2013)"},
        {8021, "Unknow error(8021)"},
        {80021, "Unknow error(80021)"},
        {-5, "Unknow error(-5)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.text), CAppContext::ErrorCodeText(c.code)) << c.code;
}

TEST_F(ErrorCodeText, TheTableHoldsItsCodesInTheirGroups)
{
    bridgetest::App();
    UseLanguage(QStringLiteral("English"));
    const QString fallback = QStringLiteral("Unknow error(");
    std::vector<int> listed;
    for (int code = -10; code <= 200000; ++code)
        if (!CAppContext::ErrorCodeText(code).startsWith(fallback))
            listed.push_back(code);
    EXPECT_EQ(127u, listed.size());
    // The ends of some groups.
    for (int code : {0, 201, 1001, 1006, 1100, 2000, 2012, 2892, 5001, 5019, 7006, 7082, 8000, 8020, 80022, 100032})
        EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), code)) << code;
    for (int code : {1, 1000, 1007, 2013, 5000, 5020, 7005, 7083, 8021})
        EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), code)) << code;
}

TEST_F(ErrorCodeText, TheLanguageFileGivesTheTextAndAMissingOneShowsTheKey)
{
    bridgetest::App();
    UseLanguage(QStringLiteral("Chinese"));
    EXPECT_EQ(QStringLiteral("成功"), CAppContext::ErrorCodeText(0));
    EXPECT_EQ(QStringLiteral("未知错误(77)"), CAppContext::ErrorCodeText(77));

    UseLanguage(QStringLiteral("Sparse"), "Success=Done\nUnknown error=Unknown!\n");
    EXPECT_EQ(QStringLiteral("Done"), CAppContext::ErrorCodeText(0));
    // 8003 and the fallback use two different keys.
    EXPECT_EQ(QStringLiteral("Unknown!"), CAppContext::ErrorCodeText(8003));
    EXPECT_EQ(QStringLiteral("Unknow error(9999)"), CAppContext::ErrorCodeText(9999));
    EXPECT_EQ(QStringLiteral("Safe guard plan not exist"), CAppContext::ErrorCodeText(100032));
    EXPECT_EQ(QStringLiteral("Unknow error(12345)"), CAppContext::ErrorCodeText(12345));
    UseLanguage(QStringLiteral("English"));
}
