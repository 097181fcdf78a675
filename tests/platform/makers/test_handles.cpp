// The device libraries hand out login and stream handles in ranges of their own: a client that
// knows a login by its handle alone (a disconnect report carries nothing else) never takes one
// maker's login for another's.
#include "MakerSet.h"

#include <set>

namespace {

using makerset::Maker;

TEST(MakerHandles, LoginsOfDifferentMakersNeverShareAHandle)
{
    makerset::Load(makerset::Devices(""));
    std::set<int32_t> seen;
    for (int round = 0; round < 3; ++round) {
        // (HikAdapter maps its library's handles into a range of its own.)
        for (Maker m : {Maker::Dahua, Maker::Uniview}) {
            const int32_t login = makerset::Login(m, round == 0);
            ASSERT_GT(login, 0) << makerset::Name(m);
            EXPECT_TRUE(seen.insert(login).second) << makerset::Name(m) << " login " << login << " is taken";
        }
    }
    makerset::Cleanup(Maker::Dahua);
    makerset::Cleanup(Maker::Uniview);
}

}  // namespace
