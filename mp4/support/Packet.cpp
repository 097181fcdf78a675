/*
 * Hands out reference-counted packets whose buffers are blocks of 2^k KB from one region, managed
 * as a buddy system. GetPacket pairs a descriptor with a free block, splitting a larger one when
 * needed; the last Release passes the packet to Free, which merges the block with free buddies and
 * puts the descriptor back on its list. Free blocks sit in a circular list per order, and a null
 * next pointer marks a node that is not free. One pool lock guards lists and nodes, while each
 * packet has its own lock for its length, count and extra bytes.
 */
#include "mp4/support/Packet.h"

#include "mp4/support/DateTime.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <unistd.h>

namespace mp4s {

// ---- packet ---------------------------------------------------------------------------------

uint32_t CPacketImp::Append(const uint8_t* data, uint32_t len)
{
    CGuard g(m_lock);
    // m_length never exceeds m_size, so the subtraction cannot wrap. A long input is cut: with
    // size 1024 and length 1000, 24 of 100 bytes are copied.
    const uint32_t room = m_size - m_length;
    const uint32_t n = len < room ? len : room;
    if (n && data) {
        std::memcpy(m_buffer + m_length, data, n);
        m_length += n;
        return n;
    }
    return 0;
}

void CPacketImp::SetLength(uint32_t len)
{
    CGuard g(m_lock);
    m_length = len <= m_size ? len : m_size;
}

uint32_t CPacketImp::Length()
{
    CGuard g(m_lock);
    return m_length;
}

uint32_t CPacketImp::Left()
{
    CGuard g(m_lock);
    return m_size - m_length;
}

// GetPacket leaves the header as its last holder left it, so this is the call that gives a reused
// descriptor a zeroed one.
void CPacketImp::ClearHeader() { std::memset(m_header, 0, sizeof m_header); }

int32_t CPacketImp::AddRef()
{
    CGuard g(m_lock);
    return ++m_refCount;
}

int32_t CPacketImp::RefCount()
{
    CGuard g(m_lock);
    return m_refCount;
}

void CPacketImp::PutExtra(const uint8_t extra[kExtraSize])
{
    CGuard g(m_lock);
    std::memcpy(m_extra, extra, kExtraSize);
}

void CPacketImp::GetExtra(uint8_t extra[kExtraSize])
{
    CGuard g(m_lock);
    std::memcpy(extra, m_extra, kExtraSize);
}

void CPacketImp::Release()
{
    int32_t count;
    {
        CGuard g(m_lock);
        if (m_refCount <= 0) {
            std::printf("CPacketImp::Release() reffrence count error pid %d \n", int(getpid()));
            std::printf("m_RefCount is %d m_Length is %d m_Size is %d \r\n", m_refCount,
                        int(m_length), int(m_size));
            // a released packet must never reach the pool twice
            --m_refCount;
            return;
        }
        // The value is kept from inside the lock so that exactly one caller sees 0 and returns the
        // packet. After Free the descriptor may already belong to someone else, so nothing here
        // may touch it.
        count = --m_refCount;
    }
    // the pool lock is taken only after the packet's own lock is dropped
    if (count == 0 && m_owner)
        m_owner->Free(this);
}

// ---- pool -----------------------------------------------------------------------------------

CPacketManagerImp::CPacketManagerImp(void* buffer, uint32_t sizeKB)
{
    std::printf("CPacketManagerImp::CPacketManagerImp()>>>>>>>>>\n");
    m_sizeKB = sizeKB;
    if (buffer) {
        std::printf("sm_packetBuf:%p, use external memory!\n", buffer);
        m_raw = static_cast<uint8_t*>(buffer);
    } else {
        std::printf("sm_packetBuf null use self heap memory!\n");
        m_raw = new (std::nothrow) uint8_t[size_t(sizeKB) * 1024];
        m_ownsRaw = m_raw != nullptr;
        if (!m_raw) {
            std::printf("CPacketManagerImp::CPacketManagerImp() new buffer[%u] failed!!!!\n", sizeKB);
            m_sizeKB = 0;
        }
    }
    if (m_raw && m_sizeKB) {
        const uintptr_t raw = reinterpret_cast<uintptr_t>(m_raw);
        // Adding 1024 before masking puts the base 1 to 1024 bytes above m_raw: 0x1010 becomes
        // 0x1400. The KB taken off below keeps the last block inside the buffer.
        m_base = reinterpret_cast<uint8_t*>((raw + 1024) & ~uintptr_t(1023));
        if (m_base != m_raw) {
            std::printf("Adjust Page!\n");
            --m_sizeKB;
        }
        uint32_t count = m_sizeKB;
        for (int k = 0; k < kMaxOrders && (uint64_t(1) << k) <= m_sizeKB; ++k) {
            // An even node count gives every index a buddy entry. Entries beyond the end of the
            // region are never linked, so their null next pointer stops Free from merging with
            // them.
            count += count & 1;
            m_nodes[k] = new (std::nothrow) Node[count];
            if (!m_nodes[k]) {
                std::printf("CPacketManagerImp::CPacketManagerImp() new nodes failed!!!!\n");
                break;
            }
            m_nodeCount[k] = count;
            for (uint32_t i = 0; i < count; ++i)
                m_nodes[k][i].index = i;
            // Each set bit of the size yields one free block, the last whole one of its order.
            // With 11 KB usable, order 3 gets index 0 (KB 0-7), order 1 index 4 (KB 8-9) and order
            // 0 index 10 (KB 10).
            if ((m_sizeKB >> k) & 1)
                PushFront(k, &m_nodes[k][(m_sizeKB >> k) - 1]);
            m_orders = k + 1;
            count /= 2;
        }
    }
    // descriptors: one per 16 KB of the pool
    const uint32_t descs = m_sizeKB / 16;
    if (descs) {
        auto* block = new (std::nothrow) CPacketImp[descs];
        if (block) {
            m_descBlocks.push_back(block);
            for (uint32_t i = 0; i < descs; ++i) {
                block[i].m_owner = this;
                block[i].m_next = m_freeDesc;
                m_freeDesc = &block[i];
            }
        }
    }
    PrintUsage();
}

CPacketManagerImp::~CPacketManagerImp()
{
    for (CPacketImp* b : m_descBlocks)
        delete[] b;
    for (auto& n : m_nodes)
        delete[] n;
    if (m_ownsRaw)
        delete[] m_raw;
}

void CPacketManagerImp::Unlink(int order, Node* n)
{
    if (n->next == n) {
        m_head[order] = nullptr;
    } else {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        if (m_head[order] == n)
            m_head[order] = n->next;
    }
    // Free reads a null next as "not free", so the links must be cleared here.
    n->next = n->prev = nullptr;
}

void CPacketManagerImp::PushFront(int order, Node* n)
{
    Node* h = m_head[order];
    if (!h) {
        n->next = n->prev = n;
    } else {
        n->next = h;
        n->prev = h->prev;
        h->prev->next = n;
        h->prev = n;
    }
    m_head[order] = n;
}

bool CPacketManagerImp::AllocDescriptors()
{
    auto* block = new (std::nothrow) CPacketImp[1024];
    if (!block) {
        std::printf("AllocPacket new fail\n");
        return false;
    }
    std::fprintf(stderr, "==>CPacketManagerImp: allocate buffer:0x%08X size:%d\n",
                 unsigned(reinterpret_cast<uintptr_t>(block)), 167936);
    m_descBlocks.push_back(block);
    for (int i = 0; i < 1024; ++i) {
        block[i].m_owner = this;
        block[i].m_next = m_freeDesc;
        m_freeDesc = &block[i];
    }
    return true;
}

CPacket* CPacketManagerImp::GetPacket(uint32_t size)
{
    CGuard g(m_lock);
    if (!m_freeDesc && !AllocDescriptors()) {
        std::printf("CPacketManagerImp::GetPacket packet error!!!!!!\n");
        return nullptr;
    }
    CPacketImp* p = m_freeDesc;
    m_freeDesc = p->m_next;
    p->m_next = nullptr;
    p->m_refCount = 1;
    p->m_length = 0;
    p->m_buffer = nullptr;
    p->m_size = 0;
    // A zero size yields a descriptor with no buffer, and no block is taken.
    if (size == 0)
        return p;

    // Rounded up to whole KB, then to a power of two: 3000 bytes give 3 KB, so o becomes 2 and the
    // block is 4 KB.
    const uint64_t kb = (uint64_t(size) + 1023) / 1024;
    int o = 0;
    while ((uint64_t(1) << o) < kb)
        ++o;
    int i = o;
    while (i < m_orders && !m_head[i])
        ++i;
    if (i >= m_orders) {
        std::printf("@@@@@@@@@@@@@CPacketManagerImp::GetPacket none free node!!!!!!\n");
        p->m_refCount = 0;
        // Without a block the descriptor goes back on the free list, or it would be lost.
        p->m_next = m_freeDesc;
        m_freeDesc = p;
        return nullptr;
    }
    Node* n = m_head[i];
    Unlink(i, n);
    uint32_t d = n->index;
    p->m_size = uint32_t(1024) << o;
    p->m_buffer = m_base + (uint64_t(d) << i) * 1024;
    // Each step frees the right half, 2d + 1, and keeps the left, 2d, which starts at the same
    // address, so m_buffer stays right. In a fresh 11 KB pool, a 4 KB request splits index 0 of
    // order 3, and index 1 of order 2 becomes free.
    for (int j = i - 1; j >= o; --j) {
        PushFront(j, &m_nodes[j][2 * d + 1]);
        d *= 2;
    }
    return p;
}

void CPacketManagerImp::Free(CPacketImp* p)
{
    CGuard g(m_lock);
    if (p->m_buffer) {
        int o = 0;
        while ((uint32_t(1024) << o) < p->m_size)
            ++o;
        uint32_t d = uint32_t((p->m_buffer - m_base) / 1024) >> o;
        while (o + 1 < m_orders) {
            // Flipping the lowest index bit gives the buddy. Halving the index names the joined
            // block one order up: indexes 0 and 1 of order 2 become index 0 of order 3.
            const uint32_t buddy = d ^ 1;
            if (buddy >= m_nodeCount[o] || !m_nodes[o][buddy].next)
                break;
            Unlink(o, &m_nodes[o][buddy]);
            d >>= 1;
            ++o;
        }
        PushFront(o, &m_nodes[o][d]);
    }
    p->m_buffer = nullptr;
    p->m_size = p->m_length = 0;
    p->m_next = m_freeDesc;
    m_freeDesc = p;
}

// The pool lock must already be held; CMutex is not recursive, so taking it again here would hang.
uint32_t CPacketManagerImp::FreeKBLocked() const
{
    uint32_t free = 0;
    for (int k = 0; k < m_orders; ++k) {
        if (const Node* h = m_head[k]) {
            const Node* n = h;
            do {
                free += uint32_t(1) << k;
                n = n->next;
            } while (n != h);
        }
    }
    return free;
}

uint32_t CPacketManagerImp::FreeKB()
{
    CGuard g(m_lock);
    return FreeKBLocked();
}

void CPacketManagerImp::PrintUsage()
{
    CGuard g(m_lock);
    const uint32_t free = FreeKBLocked();
    const int pct = m_sizeKB ? 100 - int(uint64_t(free) * 100 / m_sizeKB) : 0;
    std::printf("Packet usage : %dK / %dK, %d%%\n", int(m_sizeKB - free), int(m_sizeKB), pct);
    DateTimeRecord t;
    GetLocalTime(&t);
    std::printf("\n----------------------[%02d-%02d %02d:%02d:%02d]\n", t.month, t.day, t.hour,
                t.minute, t.second);
}

// A fresh pool with 11 KB usable gives 0:10;1:4;2:;3:0; and later the most recently added block
// comes first in its order.
std::string CPacketManagerImp::FreeListText()
{
    CGuard g(m_lock);
    std::ostringstream s;
    for (int k = 0; k < m_orders; ++k) {
        s << k << ':';
        if (const Node* h = m_head[k]) {
            const Node* n = h;
            bool first = true;
            do {
                s << (first ? "" : ",") << n->index;
                first = false;
                n = n->next;
            } while (n != h);
        }
        s << ';';
    }
    return s.str();
}

void CPacketManagerImp::PrintFreeList()
{
    CGuard g(m_lock);
    std::printf("______________________________\n");
    for (int k = 0; k < m_orders; ++k) {
        std::printf("%4d : ", 1 << k);
        if (const Node* h = m_head[k]) {
            const Node* n = h;
            do {
                std::printf("%d ", int(n->index));
                n = n->next;
            } while (n != h);
        }
        std::printf("\n");
    }
    std::printf("\n");
}

// ---- process-wide instance ------------------------------------------------------------------

namespace {
// Guards buffer and size as a pair, so the pool is never built from a mix of two Config calls.
std::mutex g_configLock;
void* g_configBuffer = nullptr;
uint32_t g_configSizeKB = 4096;
}

void CPacketManager::Config(void* buffer, uint32_t sizeKB)
{
    std::lock_guard<std::mutex> lk(g_configLock);
    g_configBuffer = buffer;
    g_configSizeKB = sizeKB;
}

CPacketManagerImp* CPacketManager::Instance()
{
    // never destroyed: packets may still be released while the process ends
    static CPacketManagerImp* pool = [] {
        std::lock_guard<std::mutex> lk(g_configLock);
        return new CPacketManagerImp(g_configBuffer, g_configSizeKB);
    }();
    return pool;
}

} // namespace mp4s
