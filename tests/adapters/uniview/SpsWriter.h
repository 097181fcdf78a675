// Parameter sets written field by field, for the probe and adapter tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace spswriter {

// Writes the fields of a header most significant bit first.
class Bits {
public:
    // Appends the n low bits of v, highest first, so u(3, 5) adds 1, 0, 1. Bits of v above n are
    // dropped without notice, and n of zero adds nothing, which ue relies on for the value 0.
    Bits& u(int n, uint64_t v)
    {
        for (int i = n - 1; i >= 0; --i)
            m_bits.push_back(i < 64 ? (v >> i) & 1 : 0);  // wider fields lead with zeros
        return *this;
    }
    Bits& ue(uint32_t v)
    {
        // Exp-Golomb: v + 1 in binary, behind one zero fewer than it has digits. 3 becomes 4,
        // written 00 100. The 64-bit type keeps the + 1 from wrapping at the largest v.
        uint64_t code = uint64_t(v) + 1;
        int len = 0;
        while ((code >> len) > 1)
            ++len;
        u(len, 0);
        return u(len + 1, code);
    }
    Bits& se(int32_t v) { return ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * int64_t(v))); }
    Bits& align()
    {
        while (m_bits.size() % 8)
            m_bits.push_back(0);
        return *this;
    }
    Bits& trailing() { return u(1, 1).align(); }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out((m_bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < m_bits.size(); ++i)
            if (m_bits[i])
                out[i / 8] |= uint8_t(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<bool> m_bits;
};

// Emulation prevention as an encoder inserts it.
inline std::vector<uint8_t> Escape(const std::vector<uint8_t>& rbsp)
{
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        // The count starts again after an inserted 3, so 00 00 00 00 becomes 00 00 03 00 00, with
        // no second 3 yet.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

inline std::vector<uint8_t> Nal(uint8_t header, const std::vector<uint8_t>& rbsp, bool escape = true)
{
    std::vector<uint8_t> out{0, 0, 0, 1, header};
    auto body = escape ? Escape(rbsp) : rbsp;
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct H265Sps {
    int maxSubLayersMinus1 = 0;
    uint32_t width = 1920, height = 1088;
    // Offsets count chroma units: at chroma 1 the 4 at the bottom takes 8 lines off 1088 and
    // leaves 1080.
    uint32_t conf[4] = {0, 0, 0, 4};  // left, right, top, bottom
    uint32_t spsId = 0;
    uint32_t chroma = 1;
};

inline std::vector<uint8_t> MakeH265Sps(const H265Sps& s)
{
    Bits b;
    b.u(4, 0).u(3, uint64_t(s.maxSubLayersMinus1)).u(1, 1);
    b.u(2, 0).u(1, 0).u(5, 1).u(32, 0x60000000).u(4, 0xB).u(44, 0).u(8, 120);
    int sub = s.maxSubLayersMinus1 > 7 ? 7 : s.maxSubLayersMinus1;
    for (int i = 0; i < sub; ++i)
        b.u(1, 1).u(1, 1);
    // With any sub layers the flag pairs are filled up to eight: two layers give 2 + 6 pairs, 16
    // bits.
    if (sub > 0)
        for (int i = sub; i < 8; ++i)
            b.u(2, 0);
    for (int i = 0; i < sub; ++i)
        b.u(88, 0).u(8, 90);
    b.ue(s.spsId).ue(s.chroma);
    if (s.chroma == 3)
        b.u(1, 0);
    b.ue(s.width).ue(s.height);
    bool conf = s.conf[0] || s.conf[1] || s.conf[2] || s.conf[3];
    b.u(1, conf ? 1 : 0);
    if (conf)
        b.ue(s.conf[0]).ue(s.conf[1]).ue(s.conf[2]).ue(s.conf[3]);
    b.ue(0).ue(4).ue(0);  // following fields the probe never reads
    // An H.265 header takes two bytes, while Nal writes one. The start code stays outside Escape,
    // which would split its zeros with a 3.
    std::vector<uint8_t> out{0, 0, 0, 1, 0x42, 0x01};
    auto body = Escape(b.trailing().bytes());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace spswriter
