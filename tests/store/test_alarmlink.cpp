// The alarm linkage store and alarmlink.xml: format, round trip, merge rules, faults.

#include "store/ConfigStore.h"
#include "store/XMLAlarmLink.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Arguments run hour, minute, second for begin and then for end. The Time element in the file puts
// seconds before minutes, so the two orders must not be mixed up.
ArmingSection Sec(int bh, int bm, int bs, int eh, int em, int es)
{
    return ArmingSection{bh, bm, bs, eh, em, es};
}

// Writes into a document in memory and returns its text, so format checks need no file. EXPECT
// rather than ASSERT, because a function that returns a value can't use ASSERT.
std::string WriteText(XMLAlarmLink& link)
{
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(link.Write(doc), 0);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return printer.CStr();
}

// A parse error fails the test here, as it means the test text itself is malformed. The returned
// code is then purely the verdict of Read.
int ReadText(XMLAlarmLink& link, const std::string& xml)
{
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    return link.Read(doc);
}

// The values a new type link writes by itself, except that Open is 1 here.
const char* kLinkAttrs = "AlarmRecord=\"0\" TimeBefore=\"10\" TimeAfter=\"60\" Emap=\"0\" Capture=\"0\" Sound=\"0\" "
                         "WndCount=\"4\" Open=\"1\"";

// Wraps Time elements in the smallest complete file: source 1:0:0 with one type link, which the
// tests fetch as FindSource(1, 0, 0)->FindTypeLink(1).
std::string DeviceWithTimes(const std::string& times)
{
    return std::string("<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\"><MotionDetecet ") +
           kLinkAttrs + ">" + times + "</MotionDetecet></AlarmDevice></AlarmLink>";
}

// Parameters are in the order of Sec, hour, minute, second; the text places each value under the
// right attribute although seconds come before minutes there.
std::string TimeEl(int week, int bh, int bm, int bs, int eh, int em, int es)
{
    return "<Time Week=\"" + std::to_string(week) + "\" BeginHour=\"" + std::to_string(bh) + "\" BeginSec=\"" +
           std::to_string(bs) + "\" BeginMin=\"" + std::to_string(bm) + "\" EndHour=\"" + std::to_string(eh) +
           "\" EndSec=\"" + std::to_string(es) + "\" EndMin=\"" + std::to_string(em) + "\"/>";
}

// Compares the raw bytes, so no field can be left out. The streamed values show the actual section
// when it fails.
void ExpectSection(const ArmingSection& s, const ArmingSection& want)
{
    EXPECT_EQ(std::memcmp(&s, &want, sizeof s), 0)
        << s.BeginHour << ":" << s.BeginMin << ":" << s.BeginSec << "-" << s.EndHour << ":" << s.EndMin << ":" << s.EndSec;
}

}  // namespace

TEST(AlarmLinkStore, KeysOrderAndChannelTypesAreDistinct)
{
    XMLAlarmLink link;
    link.CreateSource(3, 1, 0);
    link.CreateSource(10, 0, 0);
    link.CreateSource(2, 0, 0);
    XMLAlarmSource* video = link.CreateSource(5, 0, 0);
    // Same device and channel as the line above but another channel type, which makes it a source
    // of its own.
    XMLAlarmSource* input = link.CreateSource(5, 0, 1);
    EXPECT_NE(video, input);
    EXPECT_EQ(link.FindSource(5, 0, 0), video);
    EXPECT_EQ(link.FindSource(5, 0, 1), input);
    EXPECT_EQ(XMLAlarmLink::SourceKey(12, 3, 1), "12:3:1");

    std::vector<std::string> keys;
    for (XMLAlarmSource* s = link.FirstSource(); s; s = link.NextSource())
        keys.push_back(XMLAlarmLink::SourceKey(s->DevID, s->Channel, s->ChannelType));
    // The walk follows the key texts and not the order of creation: "10:0:0" comes before "2:0:0"
    // because '1' sorts before '2'.
    EXPECT_EQ(keys, (std::vector<std::string>{"10:0:0", "2:0:0", "3:1:0", "5:0:0", "5:0:1"}));
    EXPECT_EQ(link.RemoveSource(5, 0, 1), 0);
    // The first call removed the source, so the second finds none and returns -1.
    EXPECT_EQ(link.RemoveSource(5, 0, 1), -1);
}

TEST(AlarmLinkStore, ChannelTypeOfAlarmTypes)
{
    // Alarm type 0 belongs to channel type 1, types 4, 5 and 7 to channel type 2, and the others
    // tried here to 0.
    EXPECT_EQ(AlarmChannelTypeOf(0), 1);
    for (int t : {4, 5, 7})
        EXPECT_EQ(AlarmChannelTypeOf(t), 2) << t;
    for (int t : {1, 2, 3, 6, 8, 11, 18})
        EXPECT_EQ(AlarmChannelTypeOf(t), 0) << t;
    // Code 9 has no element name. Callers have to expect null; the writer leaves such links out of
    // the file.
    EXPECT_EQ(AlarmTypeElementName(9), nullptr);
    EXPECT_STREQ(AlarmTypeElementName(1), "MotionDetecet");
}

TEST(AlarmLinkStore, PolicyOperationsReachTheFirstOfAPair)
{
    XMLAlarmTypeLink link(1);
    XMLAlarmPolicy p;
    // An empty list answers -1 and gives no policy.
    EXPECT_EQ(link.FirstPolicy(p), -1);
    XMLAlarmPolicy a;
    a.DevID = 7;
    a.Channel = 2;
    a.window = 1;
    XMLAlarmPolicy b = a;
    b.window = 3;
    link.AddPolicy(a);
    // Device 7 with channel 2 is now present twice: adding does not check for an equal pair.
    link.AddPolicy(b);
    EXPECT_EQ(link.Policies.size(), 2u);
    ASSERT_EQ(link.FindPolicy(7, 2, p), 0);
    EXPECT_EQ(p.window, 1);
    XMLAlarmPolicy c = a;
    c.window = 9;
    // Find, update and remove act on the first match only. The windows go from 1, 3 to 9, 3 by the
    // update and to a single 3 by the removal.
    EXPECT_EQ(link.UpdatePolicy(7, 2, c), 0);
    EXPECT_EQ(link.Policies.front().window, 9);
    EXPECT_EQ(link.Policies.back().window, 3);
    EXPECT_EQ(link.RemovePolicy(7, 2), 0);
    ASSERT_EQ(link.Policies.size(), 1u);
    EXPECT_EQ(link.Policies.front().window, 3);
    EXPECT_EQ(link.RemovePolicy(8, 2), -1);
    // The one policy left is 7/2 with window 3. Seen from 1/1 the window is taken by another; seen
    // from 7/2 it is its own and does not count.
    EXPECT_TRUE(link.IsWindowUsedByOther(1, 1, 3));
    EXPECT_FALSE(link.IsWindowUsedByOther(7, 2, 3));
}

TEST(AlarmLinkStore, CloneIsDeepAndStartsWithItsCursorAtTheEnd)
{
    XMLAlarmLink store;
    XMLAlarmTypeLink* link = store.CreateSource(1, 0, 0)->CreateTypeLink(1);
    link->Open = 1;
    link->ResetScheduleAllDay();
    XMLAlarmPolicy p;
    p.DevID = 1;
    link->AddPolicy(p);
    // The caller owns the clone, so it goes straight into a unique_ptr.
    std::unique_ptr<XMLAlarmTypeLink> clone(link->Clone());
    ASSERT_TRUE(clone);
    XMLAlarmPolicy out;
    // A fresh clone has no walk in progress: NextPolicy reports the end until FirstPolicy has been
    // called.
    EXPECT_EQ(clone->NextPolicy(out), -1);
    // The original is changed, emptied and then destroyed with its source. Anything the clone
    // shared with it would show up in the checks below. The link pointer must not be used after
    // RemoveSource.
    link->Open = 0;
    link->ClearPolicies();
    store.RemoveSource(1, 0, 0);
    EXPECT_EQ(clone->Open, 1);
    EXPECT_EQ(clone->FirstPolicy(out), 0);
    // 86399 is 24 * 3600 - 1, the last second of the day, here on day 6.
    EXPECT_TRUE(clone->IsArmed(6, 86399));
}

TEST(AlarmLinkStore, SourceCopyKeepsItsOwnChannelType)
{
    XMLAlarmSource from(4, 2, 1);
    from.CreateTypeLink(0)->Open = 1;
    XMLAlarmSource to(9, 9, 0);
    to.CreateTypeLink(3);
    // The copy takes over device and channel but not the channel type, and it replaces the links
    // already there: type 3 is gone afterwards.
    ASSERT_EQ(to.CopyFrom(&from), 0);
    EXPECT_EQ(to.DevID, 4u);
    EXPECT_EQ(to.Channel, 2);
    EXPECT_EQ(to.ChannelType, 0);
    EXPECT_FALSE(to.HasTypeLink(3));
    ASSERT_TRUE(to.FindTypeLink(0));
    // The pointers must differ. Sharing one link between two sources would let a change in one
    // alter the other.
    EXPECT_NE(to.FindTypeLink(0), from.FindTypeLink(0));
    EXPECT_EQ(to.CopyFrom(nullptr), -1);
}

TEST(AlarmLinkStore, ArmingSchedule)
{
    XMLAlarmTypeLink link(1);
    // A new link has an empty schedule and is armed at no time, neither at midnight nor at noon,
    // 12 * 3600 = 43200.
    EXPECT_FALSE(link.IsArmed(1, 0));
    EXPECT_FALSE(link.IsArmed(1, 43200));
    link.ResetScheduleAllDay();
    for (int day = 0; day < 7; ++day) {
        EXPECT_TRUE(link.IsArmed(day, 0));
        EXPECT_TRUE(link.IsArmed(day, 86399));
    }
    // An empty section 0 hides every later one.
    std::memset(link.Schedule, 0, sizeof link.Schedule);
    link.Schedule[2][1] = Sec(8, 0, 0, 9, 0, 0);
    // 08:00:30 lies inside the range in section 1, yet the answer is no, since the search ends at
    // the empty section 0. Sections therefore have to be filled from the front without gaps.
    EXPECT_FALSE(link.IsArmed(2, 8 * 3600 + 30));
}

// Merging one range into a day that holds 08:00:00-12:00:00.
struct MergeCase {
    // The range to merge into the day.
    ArmingSection add;
    // Sections 0 and 1 as they must be afterwards. want1 is all zero, that is empty, when the new
    // range was joined with the old one.
    ArmingSection want0;
    ArmingSection want1;
};

class MergeSectionTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeSectionTable, MergesIntoTheDay)
{
    // The braces zero every section, which marks it as empty; only section 0 is then filled.
    ArmingSection day[kSectionsPerDay] = {};
    day[0] = Sec(8, 0, 0, 12, 0, 0);
    const MergeCase& c = GetParam();
    XMLAlarmLink::MergeSection(day, c.add.BeginHour, c.add.BeginMin, c.add.BeginSec, c.add.EndHour, c.add.EndMin,
                               c.add.EndSec);
    ExpectSection(day[0], c.want0);
    ExpectSection(day[1], c.want1);
}

// Ranges that overlap or merely touch become one: 11 to 14 joined with 8 to 12 gives 8 to 14. A
// separate range goes into the next free section even if it is earlier in the day, so 1 to 2 lands
// behind 8 to 12 and the sections are not sorted by time.
INSTANTIATE_TEST_SUITE_P(
    Rules, MergeSectionTable,
    ::testing::Values(
        MergeCase{Sec(10, 0, 0, 11, 0, 0), Sec(8, 0, 0, 12, 0, 0), Sec(0, 0, 0, 0, 0, 0)},    // covered
        MergeCase{Sec(6, 0, 0, 9, 0, 0), Sec(6, 0, 0, 12, 0, 0), Sec(0, 0, 0, 0, 0, 0)},      // starts earlier
        MergeCase{Sec(11, 0, 0, 14, 0, 0), Sec(8, 0, 0, 14, 0, 0), Sec(0, 0, 0, 0, 0, 0)},    // ends later
        MergeCase{Sec(12, 0, 0, 13, 0, 0), Sec(8, 0, 0, 13, 0, 0), Sec(0, 0, 0, 0, 0, 0)},    // touches the end
        MergeCase{Sec(7, 0, 0, 8, 0, 0), Sec(7, 0, 0, 12, 0, 0), Sec(0, 0, 0, 0, 0, 0)},      // touches the begin
        MergeCase{Sec(7, 0, 0, 13, 0, 0), Sec(7, 0, 0, 13, 0, 0), Sec(0, 0, 0, 0, 0, 0)},     // encloses
        MergeCase{Sec(13, 0, 0, 17, 0, 0), Sec(8, 0, 0, 12, 0, 0), Sec(13, 0, 0, 17, 0, 0)},  // after
        MergeCase{Sec(1, 0, 0, 2, 0, 0), Sec(8, 0, 0, 12, 0, 0), Sec(1, 0, 0, 2, 0, 0)}),     // before
    [](const ::testing::TestParamInfo<MergeCase>& i) { return "case" + std::to_string(i.index); });

TEST(AlarmLinkFile, SevenDisjointRangesKeepTheFirstSix)
{
    std::string times;
    // Builds 0-1, 2-3 and so on up to 12-13 o'clock. The free hour between neighbours keeps them
    // from being merged.
    for (int h = 0; h < 7; ++h)
        times += TimeEl(3, h * 2, 0, 0, h * 2 + 1, 0, 0);
    XMLAlarmLink link;
    // The surplus range is dropped quietly; the read still reports success.
    ASSERT_EQ(ReadText(link, DeviceWithTimes(times)), 0);
    const XMLAlarmTypeLink* t = link.FindSource(1, 0, 0)->FindTypeLink(1);
    ASSERT_TRUE(t);
    for (int i = 0; i < 6; ++i)
        ExpectSection(t->Schedule[3][i], Sec(i * 2, 0, 0, i * 2 + 1, 0, 0));
    // 12:00:01 lies in the seventh range, which found no free section.
    EXPECT_FALSE(t->IsArmed(3, 12 * 3600 + 1));
}

TEST(AlarmLinkFile, EmptyStoreWritesRootAndEmptyAlarmSet)
{
    XMLAlarmLink link;
    const std::string text = WriteText(link);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    auto* root = doc.FirstChildElement("AlarmLink");
    ASSERT_TRUE(root);
    auto* set = root->FirstChildElement();
    // The first child is already AlarmSet: without sources no AlarmDevice is written, but the set
    // element is there even when empty.
    ASSERT_TRUE(set);
    EXPECT_STREQ(set->Name(), "AlarmSet");
    EXPECT_EQ(set->FirstChildElement(), nullptr);
    EXPECT_EQ(set->NextSiblingElement(), nullptr);
}

TEST(AlarmLinkFile, ExactAttributeOrderAndSkippedCodes)
{
    XMLAlarmLink link;
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so it would come out
    // negative if the id were written as signed.
    XMLAlarmSource* src = link.CreateSource(4000000000u, 2, 0);
    XMLAlarmTypeLink* t = src->CreateTypeLink(1);
    // 24:00:00 is a valid end of day and is written as hour 24, not wrapped to 0.
    t->Schedule[1][0] = Sec(8, 0, 5, 24, 0, 0);
    XMLAlarmPolicy p;
    p.DevID = 4000000001u;
    p.Decoder = 3000000000u;
    // Unlike the ids, this field is signed, and -1 has to appear as -1.
    p.DecoderChanner = -1;
    t->AddPolicy(p);
    src->CreateTypeLink(9);  // no element name: not written
    // Type 10 has no element name either. The link is skipped, but its source is still written, as
    // an AlarmDevice without children.
    link.CreateSource(6, 0, 2)->CreateTypeLink(10);
    const std::string text = WriteText(link);
    EXPECT_NE(text.find("<AlarmDevice DevID=\"4000000000\" Channel=\"2\" ChannelType=\"0\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<MotionDetecet AlarmRecord=\"0\" TimeBefore=\"10\" TimeAfter=\"60\" Emap=\"0\" Capture=\"0\" "
                        "Sound=\"0\" WndCount=\"4\" Open=\"0\">"),
              std::string::npos);
    EXPECT_NE(text.find("<Time Week=\"1\" BeginHour=\"8\" BeginSec=\"5\" BeginMin=\"0\" EndHour=\"24\" EndSec=\"0\" "
                        "EndMin=\"0\"/>"),
              std::string::npos);
    EXPECT_NE(text.find("<Policy DevID=\"4000000001\" Channel=\"0\" window=\"0\" Prepoint=\"0\" stayTime=\"0\" "
                        "Decoder=\"3000000000\" DecoderChanner=\"-1\" Stream=\"2\"/>"),
              std::string::npos);
    EXPECT_NE(text.find("<AlarmDevice DevID=\"6\" Channel=\"0\" ChannelType=\"2\"/>"), std::string::npos);
}

TEST(AlarmLinkFile, RoundTripThroughTheFile)
{
    QTemporaryDir dir;
    const QByteArray path = QDir(dir.path()).filePath("alarmlink.xml").toUtf8();
    XMLAlarmLink link;
    // 4294967295 is the largest unsigned 32-bit value, so a detour through a signed int on either
    // way would be noticed.
    XMLAlarmTypeLink* t = link.CreateSource(4294967295u, 3, 0)->CreateTypeLink(3);
    t->Open = 1;
    t->Emap = 1;
    t->Sound = 1;
    t->Capture = 1;
    t->AlarmRecord = 1;
    t->TimeAfter = 30;
    t->WndCount = 9;
    t->Schedule[1][2] = Sec(13, 0, 0, 17, 0, 0);  // read back into section 0
    // A full day, written from hour 0 to hour 24.
    t->Schedule[6][0] = Sec(0, 0, 0, 24, 0, 0);
    XMLAlarmPolicy p;
    p.DevID = 2147483648u;
    p.Channel = 5;
    p.Prepoint = 2;
    p.window = 3;
    p.stayTime = 20;
    p.Stream = 1;
    p.Decoder = 4294967295u;
    p.DecoderChanner = -1;
    t->AddPolicy(p);
    link.CreateSource(1, 0, 1)->CreateTypeLink(0)->ResetScheduleAllDay();
    XMLAlarmSet* set = link.CreateAlarmSet(6);
    set->Enable = 1;
    // 255 characters are the longest path that is kept whole; the test with 400 shows the cut.
    std::string longPath(255, 'p');
    set->SetSoundPath(longPath.c_str());
    ASSERT_EQ(link.Save(path.constData()), 0);

    XMLAlarmLink back;
    ASSERT_EQ(back.Load(path.constData()), 0);
    EXPECT_EQ(back.SourceCount(), 2);
    const XMLAlarmSource* src = back.FindSource(4294967295u, 3, 0);
    ASSERT_TRUE(src);
    const XMLAlarmTypeLink* r = src->FindTypeLink(3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Open, 1);
    EXPECT_EQ(r->Emap, 1);
    EXPECT_EQ(r->AlarmRecord, 1);
    // TimeBefore was not set above, so this is the default of a new link, carried through the
    // file.
    EXPECT_EQ(r->TimeBefore, 10);
    EXPECT_EQ(r->TimeAfter, 30);
    EXPECT_EQ(r->WndCount, 9);
    ExpectSection(r->Schedule[1][0], Sec(13, 0, 0, 17, 0, 0));
    ExpectSection(r->Schedule[6][0], Sec(0, 0, 0, 24, 0, 0));
    ASSERT_EQ(r->Policies.size(), 1u);
    const XMLAlarmPolicy& q = r->Policies.front();
    EXPECT_EQ(q.DevID, 2147483648u);
    EXPECT_EQ(q.Decoder, 4294967295u);
    EXPECT_EQ(q.DecoderChanner, -1);
    EXPECT_EQ(q.Stream, 1u);
    EXPECT_EQ(q.Prepoint, 2);
    EXPECT_EQ(q.stayTime, 20u);
    ASSERT_TRUE(back.FindAlarmSet(6));
    EXPECT_EQ(std::string(back.FindAlarmSet(6)->SoundPath), longPath);
    // The all-day schedule survives up to the last second of the day, 86399.
    EXPECT_TRUE(back.FindSource(1, 0, 1)->FindTypeLink(0)->IsArmed(0, 86399));
    // Saving what was read gives the same bytes.
    const QByteArray path2 = QDir(dir.path()).filePath("again.xml").toUtf8();
    ASSERT_EQ(back.Save(path2.constData()), 0);
    QFile a(QString::fromUtf8(path)), b(QString::fromUtf8(path2));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // The 13 to 17 o'clock range sat in section 2 for the first save and in section 0 for the
    // second. The bytes still agree because a Time element carries no section number.
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST(AlarmLinkFile, ReaderRules)
{
    // Duplicate key: the later element wins. Week outside 0..6 is skipped.
    const std::string xml = std::string("<AlarmLink>") +
                            "<AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\"><VideoLost " + kLinkAttrs +
                            "/></AlarmDevice>" + "<AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\"><MotionDetecet " +
                            kLinkAttrs + ">" + TimeEl(7, 1, 0, 0, 2, 0, 0) + TimeEl(-1, 1, 0, 0, 2, 0, 0) +
                            TimeEl(0, 3, 0, 0, 4, 0, 0) + "</MotionDetecet></AlarmDevice>" +
                            "<AlarmSet><SoundDetect Enable=\"1\" Sound=\"0\" Capture=\"1\"/></AlarmSet></AlarmLink>";
    XMLAlarmLink link;
    ASSERT_EQ(ReadText(link, xml), 0);
    // Both elements have the key 1:0:0 and end up as one source. The later one replaces the
    // earlier instead of adding to it, so the VideoLost link, type 3, is gone.
    EXPECT_EQ(link.SourceCount(), 1);
    const XMLAlarmSource* s = link.FindSource(1, 0, 0);
    EXPECT_FALSE(s->HasTypeLink(3));
    const XMLAlarmTypeLink* t = s->FindTypeLink(1);
    ASSERT_TRUE(t);
    ExpectSection(t->Schedule[0][0], Sec(3, 0, 0, 4, 0, 0));
    // Weeks 7 and -1 must not spill into a neighbouring day, so every day but 0 has to be empty.
    for (int d = 1; d < 7; ++d)
        EXPECT_TRUE(t->Schedule[d][0].IsEmpty());
    ASSERT_TRUE(link.FindAlarmSet(6));
    EXPECT_EQ(link.FindAlarmSet(6)->Capture, 1);
    // A missing SoundPath reads as an empty text, and the rest of the element is still taken over.
    EXPECT_EQ(link.FindAlarmSet(6)->SoundPath[0], 0);
}

TEST(AlarmLinkFile, TimesOutsideTheDayAreSkipped)
{
    struct Case {
        int bh, bm, bs, eh, em, es;
    };
    // The extreme hours would overflow an int if multiplied by 3600 before a range check. The
    // smallest int is spelled as a difference because 2147483648 by itself does not fit an int.
    // 24:00:01 is one second too late, while 24:00:00 is allowed.
    const Case cases[] = {
        {2147483647, 0, 0, 1, 0, 0}, {1, 0, 0, 2147483647, 59, 59}, {-2147483647 - 1, 0, 0, 1, 0, 0},
        {25, 0, 0, 26, 0, 0},        {1, 0, 0, 24, 0, 1},            {1, 60, 0, 2, 0, 0},
        {1, 0, 0, 2, 0, 60},         {1, -1, 0, 2, 0, 0},            {1, 0, 0, 2, 2147483647, 0},
        {1, 0, -5, 2, 0, 0},
    };
    for (const Case& c : cases) {
        XMLAlarmLink link;
        // A valid range on day 3 follows the bad one on day 2, to show that the reader drops a
        // single element and reads on.
        ASSERT_EQ(ReadText(link, DeviceWithTimes(TimeEl(2, c.bh, c.bm, c.bs, c.eh, c.em, c.es) +
                                                 TimeEl(3, 8, 0, 0, 24, 0, 0))),
                  0);
        const XMLAlarmTypeLink* t = link.FindSource(1, 0, 0)->FindTypeLink(1);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->Schedule[2][0].IsEmpty()) << c.bh << ":" << c.bm << ":" << c.bs << "-" << c.eh << ":" << c.em
                                                 << ":" << c.es;
        EXPECT_FALSE(t->IsArmed(2, 3600));
        ExpectSection(t->Schedule[3][0], Sec(8, 0, 0, 24, 0, 0));
    }
}

TEST(AlarmLinkFile, OverlongSoundPathIsCut)
{
    std::string path(400, 'x');
    XMLAlarmLink link;
    ASSERT_EQ(ReadText(link, "<AlarmLink><AlarmSet><SoundDetect Enable=\"1\" Sound=\"1\" Capture=\"0\" SoundPath=\"" + path +
                                 "\"/></AlarmSet></AlarmLink>"),
              0);
    // 400 characters are cut to 255. The read reports success, so the caller gets no hint of the
    // cut.
    EXPECT_EQ(std::strlen(link.FindAlarmSet(6)->SoundPath), 255u);
}

TEST(AlarmLinkFile, FaultsAreReportedAndKeepWhatIsTrusted)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    XMLAlarmLink link;
    EXPECT_EQ(link.Load(nullptr), -101);
    EXPECT_EQ(link.Save(nullptr), -101);
    // A marker: its survival shows that a failed load left the store alone.
    link.CreateSource(9, 0, 0);

    // Missing file and malformed file: -102, the store unchanged; the malformed one is kept aside.
    EXPECT_EQ(link.Load(QDir(base).filePath("none.xml").toUtf8().constData()), -102);
    EXPECT_EQ(link.SourceCount(), 1);
    const QString bad = QDir(base).filePath("bad.xml");
    {
        // The inner block closes the file, so the text is on disk before Load opens it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<AlarmLink><AlarmDevice");
    }
    EXPECT_EQ(link.Load(bad.toUtf8().constData()), -102);
    EXPECT_EQ(link.SourceCount(), 1);
    EXPECT_TRUE(QFile::exists(bad + ".unreadable"));

    // No root: -201 and no sources.
    const QString noRoot = QDir(base).filePath("noroot.xml");
    {
        QFile f(noRoot);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Other/>");
    }
    // This file parses, but its root has another name. Unlike with -102, the sources held so far
    // are dropped.
    EXPECT_EQ(link.Load(noRoot.toUtf8().constData()), -201);
    EXPECT_EQ(link.SourceCount(), 0);

    // A policy without DecoderChanner: -401, what came before stays, the file is kept aside.
    const QString half = QDir(base).filePath("half.xml");
    {
        QFile f(half);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((std::string("<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\"><MotionDetecet ") +
                 kLinkAttrs +
                 "><Policy DevID=\"1\" Channel=\"0\" window=\"0\" stayTime=\"0\" Prepoint=\"0\" Decoder=\"0\" "
                 "Stream=\"2\"/></MotionDetecet></AlarmDevice>"
                 "<AlarmDevice DevID=\"2\" Channel=\"0\" ChannelType=\"0\"/></AlarmLink>")
                    .c_str());
    }
    EXPECT_EQ(link.Load(half.toUtf8().constData()), -401);
    ASSERT_TRUE(link.FindSource(1, 0, 0));
    EXPECT_TRUE(link.FindSource(1, 0, 0)->HasTypeLink(1));
    // Reading stops at the faulty policy, so device 2, which follows it, is not taken in, although
    // its own element is in order.
    EXPECT_FALSE(link.HasSource(2, 0, 0));
    EXPECT_TRUE(QFile::exists(half + ".unreadable"));

    // An unwritable place: -102 and the old file stays whole.
    EXPECT_EQ(link.Save(QDir(base).filePath("no/such/dir/alarmlink.xml").toUtf8().constData()), -102);
}

TEST(AlarmLinkInStore, LoadedWithTheStoreAndSavedBeside)
{
    QTemporaryDir dir;
    {
        QFile f(dir.path() + "/alarmlink.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DeviceWithTimes(TimeEl(2, 8, 0, 0, 9, 0, 0)).c_str());
    }
    CConfigStore store;
    // The folder has to be set before LoadAll, which looks for alarmlink.xml in it.
    store.SetOrganizationFolder(dir.path());
    store.LoadAll();
    XMLAlarmSource* src = store.GetAlarmLink().FindSource(1, 0, 0);
    ASSERT_TRUE(src);
    ASSERT_TRUE(src->FindTypeLink(1));
    // 8 * 3600 is exactly 08:00:00: the first second of a range already counts as armed.
    EXPECT_TRUE(src->FindTypeLink(1)->IsArmed(2, 8 * 3600));
    // GetAlarmLink hands out the store's own object, so this source is part of what SaveAlarmLink
    // writes.
    store.GetAlarmLink().CreateSource(2, 1, 1)->CreateTypeLink(0);
    ASSERT_EQ(store.SaveAlarmLink(), 0);
    XMLAlarmLink back;
    ASSERT_EQ(back.Load((dir.path() + "/alarmlink.xml").toUtf8().constData()), 0);
    EXPECT_TRUE(back.HasSource(2, 1, 1));
    // The source from the original file must still be there next to the new one: saving writes the
    // whole linkage, not just the addition.
    EXPECT_TRUE(back.HasSource(1, 0, 0));
}
