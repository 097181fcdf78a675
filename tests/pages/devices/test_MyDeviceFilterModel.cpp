// The kind filter keeps the rows whose text holds one of the chosen kind letters.

#include <QStandardItemModel>

#include <gtest/gtest.h>

#include "BridgeTestKit.h"
#include "pages/devices/MyDeviceFilterModel.h"

namespace {

// The filter is asked for its own rows, so r counts the kept ones and the result follows the order
// of the source. The source is declared first and so outlives the filter that points to it.
QStringList Kept(int kinds)
{
    QStandardItemModel source;
    for (const char* text : {"R recorder", "E encoder", "D decoder", "C camera", "x other", "RC both"})
        source.appendRow(new QStandardItem(QString::fromLatin1(text)));
    CMyDeviceFilterModel filter;
    filter.setSourceModel(&source);
    filter.SetKindFilter(kinds);
    QStringList out;
    for (int r = 0; r < filter.rowCount(); ++r)
        out << filter.index(r, 0).data().toString();
    return out;
}

// "E encoder" also holds a small c and d, yet the case of 8 expects it dropped, so letters must
// match by case. "RC both" passes on one chosen letter.
TEST(DeviceKindFilter, KeepsRowsHoldingAnyChosenLetter)
{
    bridgetest::App();
    struct Case
    {
        int kinds;
        QStringList kept;
    };
    const Case cases[] = {
        {1 | 2, {"R recorder", "E encoder", "RC both"}},
        {1 | 2 | 4 | 8, {"R recorder", "E encoder", "D decoder", "C camera", "RC both"}},
        {8, {"C camera", "RC both"}},
        {16, {}},          // no kind bit: nothing is kept
        {0, {}},
        {4 | 32, {"D decoder"}},   // bits outside the four are ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kept(c.kinds), c.kept) << c.kinds;
}

TEST(DeviceKindFilter, PatternListsTheLettersInTableOrder)
{
    CMyDeviceFilterModel filter;
    filter.SetKindFilter(8 | 1 | 4);
    EXPECT_EQ(filter.KindPattern(), QStringLiteral("[RDC]"));
    // The brackets stay with no letter between them; such a filter must keep nothing.
    filter.SetKindFilter(0);
    EXPECT_EQ(filter.KindPattern(), QStringLiteral("[]"));
}

}  // namespace
