/*
 * Converts text between a configurable 8-bit code page and UTF-8, one character at a time, with a
 * single UTF-16 unit as the step between. Bytes below 0x80 are copied directly; the rest go
 * through iconv descriptors that each thread owns. The code page name and a generation counter are
 * shared under a mutex, and every iconv lookup compares generations, so a new setting takes effect
 * at the next non-ASCII character, even in the middle of a text.
 */
#include "adapters/common/TextConvert.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

constexpr const char *kDefaultCodePage = "GBK";

std::mutex g_cpMutex;
std::string g_codePage;
std::atomic<int> g_cpGeneration{0};

std::string CurrentCodePage(int *generation)
{
    std::lock_guard<std::mutex> lock(g_cpMutex);
    // An empty name means not resolved yet. The environment is read here once, and not at all if
    // SetAnsiCodePage() ran first.
    if (g_codePage.empty()) {
        const char *env = std::getenv("MIREO_ADAPTER_CODEPAGE");
        g_codePage = (env && *env) ? env : kDefaultCodePage;
    }
    *generation = g_cpGeneration.load();
    return g_codePage;
}

// One pair of iconv descriptors per thread, reopened when the code page setting changes.
struct Converters {
    iconv_t toUtf16 = iconv_t(-1);
    iconv_t fromUtf16 = iconv_t(-1);
    // Starts at -1, which differs from the counter's initial 0, so the first Refresh() opens the
    // descriptors.
    int generation = -1;

    ~Converters() { Close(); }
    void Close()
    {
        if (toUtf16 != iconv_t(-1)) iconv_close(toUtf16);
        if (fromUtf16 != iconv_t(-1)) iconv_close(fromUtf16);
        // Resetting both keeps a later Close() or the destructor from closing a descriptor twice.
        toUtf16 = fromUtf16 = iconv_t(-1);
    }
    void Refresh()
    {
        int gen = 0;
        std::string cp = CurrentCodePage(&gen);
        if (gen == generation) return;
        Close();
        toUtf16 = iconv_open("UTF-16LE", cp.c_str());
        fromUtf16 = iconv_open(cp.c_str(), "UTF-16LE");
        // Stored even if iconv_open failed, so a bad name is not retried for each character, only
        // after the next SetAnsiCodePage().
        generation = gen;
    }
};

Converters &ThreadConverters()
{
    thread_local Converters c;
    c.Refresh();
    return c;
}

// Two ANSI bytes -> one UTF-16 unit; false when the code page rejects them.
bool PairToUnit(const unsigned char *pair, uint16_t *unit)
{
    Converters &c = ThreadConverters();
    if (c.toUtf16 == iconv_t(-1)) return false;
    // Returns the descriptor to its initial state, so a previously rejected pair cannot affect
    // this one.
    iconv(c.toUtf16, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {char(pair[0]), char(pair[1])};
    unsigned char out[4] = {0, 0, 0, 0};
    char *ip = in, *op = reinterpret_cast<char *>(out);
    size_t il = 2, ol = sizeof out;
    // Exactly one unit must come out: 2 of the 4 output bytes stay free. Two separate characters
    // or a surrogate pair would fill all 4 and are refused. In GBK, D6 D0 yields bytes 2D 4E,
    // joined as 0x4E2D.
    if (iconv(c.toUtf16, &ip, &il, &op, &ol) == size_t(-1) || il != 0 || ol != 2) return false;
    *unit = uint16_t(out[0] | (out[1] << 8));
    return true;
}

// One UTF-16 unit -> up to two ANSI bytes; returns the count (0 when unrepresentable).
int UnitToAnsi(uint16_t unit, unsigned char *out)
{
    Converters &c = ThreadConverters();
    if (c.fromUtf16 == iconv_t(-1)) return 0;
    iconv(c.fromUtf16, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {char(unit & 0xFF), char(unit >> 8)};
    char buf[8];
    char *ip = in, *op = buf;
    size_t il = 2, ol = sizeof buf;
    if (iconv(c.fromUtf16, &ip, &il, &op, &ol) == size_t(-1) || il != 0) return 0;
    size_t n = sizeof buf - ol;
    // Callers have room for two bytes, so a longer form counts as unrepresentable.
    if (n == 0 || n > 2) return 0;
    std::memcpy(out, buf, n);
    return int(n);
}

} // namespace

void SetAnsiCodePage(const std::string &name)
{
    std::lock_guard<std::mutex> lock(g_cpMutex);
    g_codePage = name.empty() ? kDefaultCodePage : name;
    // Raised under the same lock as the name, so CurrentCodePage() returns a matching pair.
    ++g_cpGeneration;
}

std::string AnsiCodePage()
{
    int gen = 0;
    return CurrentCodePage(&gen);
}

int Utf16ToUtf8Char(char *buf, uint16_t unit)
{
    if (unit == 0) return -1;
    if (unit < 0x80) {
        buf[0] = char(unit);
        return 1;
    }
    if (unit < 0x800) {
        buf[0] = char(0xC0 | (unit >> 6));
        buf[1] = char(0x80 | (unit & 0x3F));
        return 2;
    }
    // Three bytes cover every remaining 16-bit unit: 0x4E2D becomes E4 B8 AD.
    buf[0] = char(0xE0 | (unit >> 12));
    buf[1] = char(0x80 | ((unit >> 6) & 0x3F));
    buf[2] = char(0x80 | (unit & 0x3F));
    return 3;
}

int Utf8CharToUtf16(uint16_t *out, const char *text)
{
    if (!text) return -1;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    int len;
    uint16_t value;
    if (lead < 0x80) {
        len = 1;
        value = lead & 0x7F;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        len = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        len = 4;
        value = lead & 0x07;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
        len = 5;
        value = lead & 0x03;
    } else if (lead >= 0xFC && lead <= 0xFD) {
        len = 6;
        value = lead & 0x01;
    } else {
        // 8 cannot be mistaken for a length, since real ones are 1 to 6. Stray continuation bytes
        // 0x80 to 0xBF end up here too.
        return 8;
    }
    for (int i = 1; i < len; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == 0) return 8; // cut short by the terminator: never read past it
        value = uint16_t((value << 6) | (b & 0x3F));
    }
    if (out) *out = value;
    return len;
}

void AnsiToUtf8(const char *src, char *dst)
{
    if (!src || !dst) return;
    const size_t srcLen = std::strlen(src);
    // The size suffices because a two-byte pair grows to at most three bytes.
    std::memset(dst, 0, 2 * srcLen + 2);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(src);
    size_t r = 0, w = 0;
    while (s[r] != 0) {
        if (s[r] < 0x80) {
            dst[w++] = char(s[r++]);
            continue;
        }
        if (s[r + 1] == 0) { // lead byte without its trail byte
            dst[w++] = '?';
            ++r;
            continue;
        }
        uint16_t unit = 0;
        int n = -1;
        if (PairToUnit(s + r, &unit)) n = Utf16ToUtf8Char(dst + w, unit);
        if (n > 0)
            w += size_t(n);
        else
            dst[w++] = '?';
        // A rejected pair is consumed whole, so its second byte is not read as a new character.
        r += 2;
    }
    dst[w] = 0;
}

void Utf8ToAnsi(const char *src, char *dst)
{
    if (!src || !dst) return;
    size_t r = 0, w = 0;
    while (src[r] != 0) {
        uint16_t unit = 0;
        int len = Utf8CharToUtf16(&unit, src + r);
        if (len == 8) {
            // Moves one byte only, to retry at the next; leftover continuation bytes are then
            // dropped one by one.
            ++r;
            continue;
        }
        r += size_t(len);
        if (unit == 0) continue; // an overlong zero would end the text early
        if (unit < 0x80) {
            dst[w++] = char(unit);
            continue;
        }
        unsigned char scratch[2] = {0, 0};
        int n = UnitToAnsi(unit, scratch);
        if (n == 0) {
            dst[w++] = '?'; // the code page's default character
        } else if (n > 1) {
            dst[w++] = char(scratch[0]);
            dst[w++] = char(scratch[1]);
        } else {
            dst[w++] = char(scratch[0]);
        }
    }
    // Output never outgrows the input: two ANSI bytes come only from sequences of two or more, so
    // both terminators fit.
    dst[w] = 0;
    dst[w + 1] = 0;
}
