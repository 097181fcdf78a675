/*
 * Checks the registry that hands out 32-bit tokens in place of pointers. A token can be looked up
 * until it ends, and the ways to end it differ in what happens to the object: Release leaves it
 * alone, Take hands it to the caller and Destroy deletes it. The registry is shared by the whole
 * process, so the tests end the tokens they make, and the last one compares the count before and
 * after.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/PtrToken.h"

namespace {

// Reports its destruction to a counter that belongs to the test, so the counter must outlive the
// object.
struct Counted
{
    explicit Counted(std::atomic<int>* d) : deaths(d) {}
    ~Counted() { ++*deaths; }
    std::atomic<int>* deaths;
};

}  // namespace

TEST(PtrToken, RegisterLookupRelease)
{
    int a = 1, b = 2;
    const uint32_t ta = PtrToken::Register(&a);
    const uint32_t tb = PtrToken::Register(&b);
    // 0 is the token for a null pointer, so a real object must not receive it.
    ASSERT_NE(ta, 0u);
    ASSERT_NE(tb, 0u);
    EXPECT_NE(ta, tb);
    EXPECT_EQ(PtrToken::LookupAs<int>(ta), &a);
    EXPECT_EQ(PtrToken::LookupAs<int>(tb), &b);

    EXPECT_TRUE(PtrToken::Release(ta));
    EXPECT_EQ(PtrToken::Lookup(ta), nullptr) << "a released token reads as null";
    EXPECT_FALSE(PtrToken::Release(ta)) << "a token ends once";
    EXPECT_EQ(PtrToken::LookupAs<int>(tb), &b) << "other tokens are untouched";
    EXPECT_TRUE(PtrToken::Release(tb));
}

TEST(PtrToken, NullAndUnknownTokens)
{
    EXPECT_EQ(PtrToken::Register(nullptr), 0u);
    EXPECT_EQ(PtrToken::Lookup(0), nullptr);
    // Looking up a value that was not handed out must give null, the same as for 0.
    EXPECT_EQ(PtrToken::Lookup(0xFFFFFFF0u), nullptr);
    EXPECT_FALSE(PtrToken::Release(0));
    EXPECT_EQ(PtrToken::Take(0), nullptr);
    EXPECT_FALSE(PtrToken::Destroy(0));
}

TEST(PtrToken, SamePointerTwiceGivesTwoTokens)
{
    int a = 0;
    // Each registration stands for itself: ending the first token must leave the second one valid
    // for the same object.
    const uint32_t t1 = PtrToken::Register(&a);
    const uint32_t t2 = PtrToken::Register(&a);
    EXPECT_NE(t1, t2);
    PtrToken::Release(t1);
    EXPECT_EQ(PtrToken::Lookup(t2), &a);
    PtrToken::Release(t2);
}

TEST(PtrToken, OwnedObjectsDieOnlyOnDestroy)
{
    std::atomic<int> deaths{0};
    const uint32_t kept = PtrToken::RegisterOwned(new Counted(&deaths));
    const uint32_t taken = PtrToken::RegisterOwned(new Counted(&deaths));
    const uint32_t released = PtrToken::RegisterOwned(new Counted(&deaths));

    Counted* c = PtrToken::TakeAs<Counted>(taken);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(PtrToken::Lookup(taken), nullptr);
    EXPECT_EQ(deaths.load(), 0) << "Take hands the object over without deleting it";
    delete c;
    EXPECT_EQ(deaths.load(), 1);

    // The pointer is fetched before Release, because afterwards the token no longer leads to it
    // and the test still has to delete the object.
    Counted* r = PtrToken::LookupAs<Counted>(released);
    EXPECT_TRUE(PtrToken::Release(released));
    EXPECT_EQ(deaths.load(), 1) << "Release leaves the object alone";
    delete r;

    EXPECT_TRUE(PtrToken::Destroy(kept));
    // Three objects are gone by now: the taken and the released one through the test's own
    // deletes, and this one through Destroy.
    EXPECT_EQ(deaths.load(), 3);
    EXPECT_FALSE(PtrToken::Destroy(kept)) << "destroyed once only";
    EXPECT_EQ(deaths.load(), 3);
}

TEST(PtrToken, ConcurrentUseKeepsTokensDistinct)
{
    // Tokens from elsewhere in the process may still be alive, so the end is compared with this
    // count and not with 0.
    const int before = PtrToken::Count();
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The storage is complete before the threads start, so the addresses stay put, and each thread
    // uses only its own row.
    std::vector<std::vector<int>> objects(kThreads, std::vector<int>(kRounds));
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint32_t> mine;
            for (int i = 0; i < kRounds; ++i) {
                const uint32_t tok = PtrToken::Register(&objects[t][i]);
                mine.push_back(tok);
                if (PtrToken::Lookup(tok) != &objects[t][i])
                    ++wrong;
                // At i = 1 token 0 ends, at i = 3 token 2, and so on. As kRounds is even, all 2500
                // even entries are released and the odd ones stay alive.
                if (i % 2 == 1) {  // release every other one as we go
                    if (!PtrToken::Release(mine[i - 1]))
                        ++wrong;
                }
            }
            // Other threads may still be registering at this point. If a released token value were
            // given out again, the lookup could find a foreign pointer here.
            for (int i = 0; i < kRounds; i += 2) {
                if (PtrToken::Lookup(mine[i]) != nullptr)
                    ++wrong;  // released above; its token must not name anything now
            }
            // The odd tokens must have survived the releases around them; they are ended here so
            // that the count can return to its start.
            for (int i = 1; i < kRounds; i += 2) {
                if (PtrToken::Lookup(mine[i]) != &objects[t][i])
                    ++wrong;
                PtrToken::Release(mine[i]);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(PtrToken::Count(), before);
}
