// Enumeration texts, the style configuration and the image buttons.
#include "VistrelTestTree.h"

#include "vistrel/PictureIcon.h"
#include "vistrel/VideoPicButton.h"
#include "vistrel/Vistrel.h"

#include <QEvent>
#include <QTest>

TEST(SpeedCodes, TableAndOthersEmpty)
{
    struct Case { int code; const char* text; };
    // The code is the speed times 1024, so 128 is 128 / 1024 = 1/8 and 8192 is 8. Code 0 is a
    // second way to say normal speed.
    const Case cases[] = {{128, "1/8X"}, {256, "1/4X"}, {512, "1/2X"}, {0, "1X"},   {1024, "1X"},
                          {2048, "2X"},  {4096, "4X"},  {8192, "8X"},  {300, ""},   {-1, ""}};
    // EXPECT_STREQ tells a null pointer from "", so an unknown code must give an empty text and
    // not null.
    for (const Case& c : cases)
        EXPECT_STREQ(SpeedCodeText(c.code), c.text) << c.code;
}

TEST(StyleConfig, ParseColorTable)
{
    struct Case { const char* text; QColor expected; };
    // The alpha of 40 is unusual on purpose: the text holds no alpha, so 40 must come through each
    // case unchanged.
    const QColor start(1, 2, 3, 40);
    // A missing later part repeats the one before it, so "12:34" becomes 12, 34, 34. An empty
    // first part leaves the colour alone, while one that is no number reads as 0.
    const Case cases[] = {
        {"200:100:50", QColor(200, 100, 50, 40)},
        {"12:34", QColor(12, 34, 34, 40)},
        {":1", start},
        {"", start},
        {"abc:1:2", QColor(0, 1, 2, 40)},
    };
    for (const Case& c : cases)
    {
        // ParseColor writes into its argument, so each case starts from a new copy.
        QColor colour = start;
        CStyleConfig::ParseColor(c.text, colour);
        EXPECT_EQ(colour, c.expected) << c.text;
    }
}

TEST(StyleConfig, FoldersDefaultsReadersAndRebuildAfterRelease)
{
    VistrelTree tree;
    CStyleConfig* s = CStyleConfig::GetInstance();
    EXPECT_EQ(s->m_strResourcePath, QDir(tree.Path("Resources")).absolutePath());
    EXPECT_EQ(s->m_strButtonsPath, QDir(tree.Path("Resources/buttons")).absolutePath());
    EXPECT_EQ(s->m_strIconsPath, QDir(tree.Path("Resources/icons")).absolutePath());
    EXPECT_EQ(s->m_SurfaceColor, QColor(249, 249, 249, 255));
    EXPECT_EQ(s->BarHeight, 28);
    EXPECT_EQ(s->OneScreenbtnWidth, 41);

    // The file is written after the defaults were checked on the same object. Nothing changes
    // until one of the Read methods is called.
    tree.Write("Resources/OEMStyle.conf",
               "[Vistrel_MonitoBar]\nBarHeight=30\nstyle=QWidget{}\n[Vistrel_Widget]\nflushColor=10:20:30\n"
               "titleStyle=T\nstyle=W\n[Extra]\nkey=value\n");
    s->ReadMonitorBarStyle();
    EXPECT_EQ(s->BarHeight, 30);
    EXPECT_EQ(s->stopbtnHeight, 0);  // a missing key reads 0
    // Both sections have a key named style, and each reader must take the one from its own
    // section.
    EXPECT_EQ(s->m_strMonitorBarStyle, QString("QWidget{}"));
    s->ReadWidgetStyle();
    // flushColor has three parts, so the alpha of the default colour, 255, stays.
    EXPECT_EQ(s->m_SurfaceColor, QColor(10, 20, 30, 255));
    EXPECT_EQ(s->m_strTitleStyle, QString("T"));
    EXPECT_EQ(s->m_strWidgetStyle, QString("W"));
    // The key is "section/key", and the file name is resolved in the Resources folder.
    EXPECT_EQ(s->GetValue("Extra/key", "OEMStyle.conf"), QString("value"));
    EXPECT_EQ(s->GetValue("Extra/none", "OEMStyle.conf"), QString());

    // s must not be used after this. The next GetInstance() builds a new object that is back at
    // 28, although the file still says 30, because creating it does not read the file.
    CStyleConfig::Release();
    EXPECT_EQ(CStyleConfig::GetInstance()->BarHeight, 28);
}

TEST(StyleConfig, ButtonStyleSheet)
{
    VistrelTree tree;
    tree.Write("Resources/buttons/B.Conf", "[G]\nNormal=n.png\nHover=h.png\nCheck=c.png\nDisable=d.png\n");
    const QString b = QDir(tree.Path("Resources/buttons")).absolutePath();
    const QString sheet = CStyleConfig::GetInstance()->GetButtonStyleSheet("G", true, "B.Conf");
    // The sheet is compared as a whole, so the order of the states and the spacing count. The
    // pressed look comes from the key Check, and the last rule hides the menu arrow.
    EXPECT_EQ(sheet, QString("QToolButton{background-image:url(%1/n.png);}QToolButton:hover{background-image:url(%1/h.png);}"
                             "QToolButton:checked{background-image:url(%1/c.png);}QToolButton:disabled{background-image:url(%1/d.png);}"
                             "QToolButton::menu-indicator {image: None;}")
                         .arg(b));
}

namespace {

// The tree is a member, so it exists before SetUp writes the pictures and the settings. Buttons
// are created in the test bodies, when both are in place.
class ButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order is the state number: 0-3 are normal, hover, click and disabled, and 4-7 are
        // the same four for a checked button.
        const char* names[] = {"n", "h", "c", "d", "cn", "ch", "cc", "cd"};
        for (int i = 0; i < 8; ++i)
            tree.Picture(QString("Resources/buttons/%1.png").arg(names[i]), QColor(i * 30, 10, 10));
        // [Plain] has no Check pictures and no FontNormal, which the first test needs to see what
        // missing keys do.
        tree.Write("Resources/buttons/PicSetting.Conf",
                   "[Vistrel_Switch_bar]\nNormal=n.png\nHover=h.png\nClick=c.png\nDisable=d.png\n"
                   "CheckNormal=cn.png\nCheckHover=ch.png\nCheckClick=cc.png\nCheckDisable=cd.png\n"
                   "FontNormal=#010101\nFontHover=#020202\nFontClick=#030303\nFontDisable=#040404\n"
                   "[Plain]\nNormal=n.png\nHover=h.png\nClick=c.png\nDisable=d.png\nFontHover=#ffffff\n");
    }
    VistrelTree tree;
};

// The event goes straight to the widget, so the result does not depend on where the real pointer
// is.
void Enter(QWidget& w)
{
    QEvent e(QEvent::Enter);
    QApplication::sendEvent(&w, &e);
}
void Leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

}  // namespace

TEST_F(ButtonTest, PictureListsDependOnCheckableAtTheTimeOfReading)
{
    CVideoPicButton before;
    before.setCheckable(true);
    before.SetButtonPicture("Plain", true, "PicSetting.Conf");
    ASSERT_EQ(before.Pictures().size(), 8);
    // The four Check keys are missing in [Plain], so their entries are the folder with an empty
    // file name.
    EXPECT_TRUE(before.Pictures().at(4).endsWith("/"));

    CVideoPicButton after;
    after.SetButtonPicture("Plain", true, "PicSetting.Conf");
    after.setCheckable(true);
    EXPECT_EQ(after.Pictures().size(), 4);
    after.setChecked(true);
    after.resize(30, 30);
    // The button is checked but was read with four pictures, so the shown state must stay below 4;
    // there is no picture for the checked states.
    EXPECT_LT(after.ShownState(), 4);
    // FontNormal empty: no colour even though FontHover is set
    Enter(after);
    EXPECT_FALSE(after.styleSheet().contains("color"));
}

TEST_F(ButtonTest, StateTableInBothModes)
{
    // The states must be the same whether pictures are set through the style sheet or not; just
    // the way of showing them differs.
    for (bool sheetMode : {false, true})
    {
        CVideoPicButton b;
        b.setCheckable(true);
        b.SetButtonPicture("Vistrel_Switch_bar", sheetMode, "PicSetting.Conf");
        // second read so the mode is in force for everything below
        b.SetButtonPicture("Vistrel_Switch_bar", sheetMode, "PicSetting.Conf");
        EXPECT_EQ(b.ShownState(), 0);
        Enter(b);
        EXPECT_EQ(b.ShownState(), 1);
        QTest::mousePress(&b, Qt::LeftButton);
        EXPECT_EQ(b.ShownState(), 2);
        QTest::mouseRelease(&b, Qt::LeftButton);  // toggles: check pictures show click until moved
        EXPECT_TRUE(b.isChecked());
        // Checked adds 4 to the state, so click (2) becomes 6. Leaving then gives 0 + 4 and
        // entering 1 + 4.
        EXPECT_EQ(b.ShownState(), 6);
        Leave(b);
        EXPECT_EQ(b.ShownState(), 4);
        Enter(b);
        EXPECT_EQ(b.ShownState(), 5);
        if (sheetMode)
        {
            // There are four font colours for eight states, so a checked state uses the colour of
            // the state four below: 5 takes FontHover.
            EXPECT_TRUE(b.styleSheet().contains("color:#020202")) << b.styleSheet().toStdString();  // state 1's colour
            EXPECT_TRUE(b.styleSheet().contains("/ch.png"));
        }
        b.SetButtonEnabled(false);
        EXPECT_EQ(b.ShownState(), 7);
        Enter(b);
        Leave(b);
        EXPECT_EQ(b.ShownState(), 7) << "a disabled button ignores enter and leave";
        b.setChecked(false);
        // Changing the check shows the click state even on a disabled button, so the disabled
        // picture is lost here. The repeated SetButtonEnabled(false) is what brings state 3.
        EXPECT_EQ(b.ShownState(), 2);
        b.SetButtonEnabled(false);
        EXPECT_EQ(b.ShownState(), 3);
        b.SetButtonEnabled(true);
        EXPECT_EQ(b.ShownState(), 0);
        b.resize(40, 20);
        EXPECT_EQ(b.ShownState(), b.isChecked() ? 4 : 0);
        if (!sheetMode)
        {
            // Outside sheet mode the style sheet still carries the text colour, here FontNormal
            // for state 0.
            EXPECT_TRUE(b.autoFillBackground());
            EXPECT_TRUE(b.styleSheet().contains("color:#010101"));
        }
    }
}

TEST_F(ButtonTest, PictureIconTakesIconOrBackground)
{
    tree.Picture("Resources/icons/vol.png", Qt::green, QSize(12, 10));
    tree.Write("Resources/icons/Icons.Conf", "[Vistrel]\nVolume=vol.png\n");
    CPictureIcon icon;
    // With false the picture becomes the icon, and the icon size follows the picture, 12 x 10.
    icon.SetPicture("Volume", false, "Icons.Conf");
    EXPECT_EQ(icon.iconSize(), QSize(12, 10));
    EXPECT_FALSE(icon.icon().isNull());
    // The same object is switched to the other mode, where the picture is a background rule in the
    // style sheet.
    icon.SetPicture("Volume", true, "Icons.Conf");
    EXPECT_EQ(icon.styleSheet(),
              "QToolButton{background-image:url(" + QDir(tree.Path("Resources/icons")).absolutePath() + "/vol.png)}");
}
