// The main window hands the chosen language file to the video grid library, so the grid's own
// buttons speak the client's language (one process: the grid takes only the first file).

#include "MainWindowKit.h"

#include <QToolButton>

#include "core/InitLanguage.h"
#include "vistrel/Vistrel.h"
#include "TestPaths.h"

using namespace mainwintest;

namespace {

TEST(GridLanguage, GridButtonsUseTheLanguageChosenBeforeTheMainWindow)
{
    Stage stage;
    QTemporaryDir dir;
    Stage::WriteText(dir.filePath("Config.ini"), "[System]\nLanguage=Chinese\n");
    CInitLanguage* language = CInitLanguage::GetInstance();
    language->Init(testpaths::QStage("/bin"));
    language->SelectLanguage(dir.filePath("Config.ini"));
    ASSERT_TRUE(language->GetLanguageFile().endsWith("Chinese.ini")) << language->GetLanguageFile().toStdString();

    stage.Window();
    CVistrel grid(nullptr, WND_TYPE_MONITOR, 4);
    const struct { const char* button; const char* key; } cases[] = {
        {"btnPVplayer", "Vistrel.full Screen"},
        {"btmMoreFrame", "Vistrel.Coustom Split"},
    };
    for (const auto& c : cases) {
        auto* button = grid.findChild<QToolButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        const QString expected = TranslateText(QString::fromLatin1(c.key));
        EXPECT_NE(expected, QString::fromLatin1(c.key)) << c.key;
        EXPECT_EQ(button->toolTip(), expected) << c.button;
    }
}

}  // namespace
