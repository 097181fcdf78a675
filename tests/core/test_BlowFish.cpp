/*
 * Checks the Blowfish cipher against published vectors in ECB, CBC and CFB mode, then its handling
 * of odd lengths and of keys that are too long or empty. Test data is kept as hex text, turned
 * into bytes by Hex and handed to the cipher through U. Each vector is enciphered, compared, then
 * deciphered back, so both directions are covered. The cipher objects are const: the chain given
 * at construction is only a starting value and calls do not advance it.
 */
#include "core/BlowFish.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <stdexcept>

namespace {

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// The pointer is into b's own buffer, so b must outlive its use and stay unchanged meanwhile.
const unsigned char *U(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

// One vector as hex text. The cipher text must be in lower case, because it is compared with the
// output of toHex().
struct EcbVector
{
    const char *key;
    const char *plain;
    const char *cipher;
};

// Published ECB test vectors (8-byte keys).
const EcbVector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
};

}  // namespace

TEST(BlowFish, PublishedEcbVectorsEncipherAndDecipher)
{
    for (const EcbVector &v : kEcbVectors) {
        SCOPED_TRACE(v.key);
        const QByteArray key = Hex(v.key);
        const QByteArray plain = Hex(v.plain);
        const CBlowFish fish(U(key), key.size());

        QByteArray out(8, '\0');
        fish.Encrypt(U(plain), reinterpret_cast<unsigned char *>(out.data()), 8, CBlowFish::ModeECB);
        EXPECT_EQ(out.toHex(), QByteArray(v.cipher));

        QByteArray back(8, '\0');
        fish.Decrypt(U(out), reinterpret_cast<unsigned char *>(back.data()), 8, CBlowFish::ModeECB);
        EXPECT_EQ(back, plain);

        // The single-block calls must agree with the buffer calls. They work in place, so the same
        // block goes from plain to cipher text and back.
        CipherBlock block = CipherBlock::FromBytes(U(plain));
        fish.EncryptBlock(block);
        unsigned char bytes[8];
        block.ToBytes(bytes);
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(bytes), 8).toHex(), QByteArray(v.cipher));
        fish.DecryptBlock(block);
        EXPECT_EQ(block.left, CipherBlock::FromBytes(U(plain)).left);
        EXPECT_EQ(block.right, CipherBlock::FromBytes(U(plain)).right);
    }
}

// Published chained-mode vectors: 16-byte key, chain FEDCBA9876543210, the 29-byte text
// "7654321 Now is the time for " with its terminating zero, zero-padded to 32 bytes.
class BlowFishChained : public ::testing::Test
{
protected:
    QByteArray key = Hex("0123456789abcdeff0e1d2c3b4a59687");
    CipherBlock chain{0xFEDCBA98u, 0x76543210u};
    QByteArray plain = [] {
        QByteArray p("7654321 Now is the time for ");
        p.append('\0');
        // The size is 29 here, the 28 characters and the zero, so 3 more zeros make 32 bytes: four
        // whole blocks.
        p.append(QByteArray(32 - p.size(), '\0'));
        return p;
    }();
};

TEST_F(BlowFishChained, CbcMatchesVectorAndRoundTrips)
{
    const CBlowFish fish(U(key), key.size(), chain);
    QByteArray out(32, '\0');
    fish.Encrypt(U(plain), reinterpret_cast<unsigned char *>(out.data()), 32, CBlowFish::ModeCBC);
    EXPECT_EQ(out.toHex(), QByteArray("6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc"));

    // Every call starts again from the construction chain: a second call gives the same.
    QByteArray again(32, '\0');
    fish.Encrypt(U(plain), reinterpret_cast<unsigned char *>(again.data()), 32, CBlowFish::ModeCBC);
    EXPECT_EQ(again, out);

    // Deciphers a copy in place, which covers the call whose input and output are the same buffer.
    QByteArray inPlace = out;
    fish.DecryptInPlace(reinterpret_cast<unsigned char *>(inPlace.data()), 32, CBlowFish::ModeCBC);
    EXPECT_EQ(inPlace, plain);
}

TEST_F(BlowFishChained, CfbMatchesVectorAndRoundTrips)
{
    const CBlowFish fish(U(key), key.size(), chain);
    QByteArray buffer = plain;
    fish.EncryptInPlace(reinterpret_cast<unsigned char *>(buffer.data()), 32, CBlowFish::ModeCFB);
    // The published CFB result covers just the 29 text bytes; the 3 padding bytes are checked by
    // the round trip below.
    EXPECT_EQ(buffer.left(29).toHex(), QByteArray("e73214a2822139caf26ecf6d2eb9e76e3da3de04d1517200519d57a6c3"));

    QByteArray back(32, '\0');
    fish.Decrypt(U(buffer), reinterpret_cast<unsigned char *>(back.data()), 32, CBlowFish::ModeCFB);
    EXPECT_EQ(back, plain);
}

TEST(BlowFish, LengthsThatAreNotWholeBlocksWriteNothing)
{
    const QByteArray key = Hex("0123456789abcdef");
    const CBlowFish fish(U(key), key.size());
    const unsigned char in[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // 9 and 15 hold one whole block plus a rest: even that first block must not be processed.
    for (size_t n : {size_t(0), size_t(7), size_t(9), size_t(15)}) {
        for (int mode : {0, 1, 2}) {
            unsigned char out[16];
            // The input holds only 1 to 16, so even a plain copy of it would show against this
            // fill.
            memset(out, 0xAB, sizeof out);
            fish.Encrypt(in, out, n, mode);
            fish.Decrypt(in, out, n, mode);
            for (unsigned char b : out)
                ASSERT_EQ(b, 0xAB) << "n=" << n << " mode=" << mode;
        }
    }
}

TEST(BlowFish, KeyLongerThan56BytesIsCut)
{
    QByteArray longKey(60, '\0');
    for (int i = 0; i < longKey.size(); ++i)
        longKey[i] = char(i * 7 + 1);
    const CBlowFish cut(U(longKey), 60);
    const CBlowFish exact(U(longKey), 56);
    // The 55-byte key guards the other side of the limit: if the cut came one byte early, it would
    // give the same result as the 56-byte key.
    const CBlowFish shorter(U(longKey), 55);
    CipherBlock a(0x01234567u, 0x89ABCDEFu), b = a, c = a;
    cut.EncryptBlock(a);
    exact.EncryptBlock(b);
    shorter.EncryptBlock(c);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // A difference in either half is enough to show that byte 56 of the key counts.
    EXPECT_FALSE(a.left == c.left && a.right == c.right);
}

TEST(BlowFish, EmptyKeyIsRefused)
{
    const unsigned char key[1] = {0};
    // A valid pointer with length 0 and a null pointer with a length of 8 are tried apart, so each
    // condition must be refused by itself.
    EXPECT_THROW(CBlowFish(key, 0), std::invalid_argument);
    EXPECT_THROW(CBlowFish(nullptr, 8), std::invalid_argument);
}
