#pragma once
// Blowfish block cipher (64-bit blocks, 16 rounds) with ECB, CBC and 64-bit CFB modes.
// Bytes map to a block big-endian: byte 0 is the most significant byte of the left half.

#include <cstddef>
#include <cstdint>

struct CipherBlock
{
    uint32_t left = 0;
    uint32_t right = 0;

    CipherBlock() = default;
    CipherBlock(uint32_t l, uint32_t r) : left(l), right(r) {}

    CipherBlock &operator^=(const CipherBlock &other)
    {
        left ^= other.left;
        right ^= other.right;
        return *this;
    }

    static CipherBlock FromBytes(const unsigned char *bytes);
    void ToBytes(unsigned char *bytes) const;
};

class CBlowFish
{
public:
    enum Mode { ModeECB = 0, ModeCBC = 1, ModeCFB = 2 };

    static constexpr size_t kMaxKeyLength = 56;

    // Runs the key schedule. A key longer than 56 bytes is cut to 56; a null or empty key
    // throws std::invalid_argument (there is nothing to cycle over).
    CBlowFish(const unsigned char *key, size_t keyLength, const CipherBlock &chain = CipherBlock());

    CipherBlock &EncryptBlock(CipherBlock &block) const;
    CipherBlock &DecryptBlock(CipherBlock &block) const;

    // n must be a positive multiple of 8, otherwise nothing is written. Input and output
    // may be the same buffer. Modes: 1 CBC, 2 CFB, anything else ECB. Chained modes always
    // start from the chain value given at construction.
    void Encrypt(const unsigned char *in, unsigned char *out, size_t n, int mode = ModeECB) const;
    void Decrypt(const unsigned char *in, unsigned char *out, size_t n, int mode = ModeECB) const;
    void EncryptInPlace(unsigned char *buffer, size_t n, int mode = ModeECB) const;
    void DecryptInPlace(unsigned char *buffer, size_t n, int mode = ModeECB) const;

private:
    uint32_t F(uint32_t x) const;

    CipherBlock m_initialChain;
    CipherBlock m_chain;
    uint32_t m_p[18];
    uint32_t m_s[4][256];
};
