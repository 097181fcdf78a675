// Buddy-system packet pool of the MP4 support library: packets of 2^k KB cut from one region.
#ifndef MIREO_MP4_SUPPORT_PACKET_H
#define MIREO_MP4_SUPPORT_PACKET_H

#include "mp4/support/Sync.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mp4s {

class CPacket {
public:
    virtual ~CPacket() = default;
    // Copies bytes after the used part, at most the room left; returns the count copied.
    virtual uint32_t Append(const uint8_t* data, uint32_t len) = 0;
    virtual uint8_t* Buffer() = 0;
    virtual void SetLength(uint32_t len) = 0;
    virtual uint32_t Length() = 0;
    virtual uint32_t Size() = 0;
    virtual uint32_t Left() = 0;
    virtual uint8_t* Header() = 0;
    virtual void ClearHeader() = 0;
    virtual void Release() = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t RefCount() = 0;
};

class CPacketManagerImp;

class CPacketImp final : public CPacket {
public:
    static constexpr int kExtraSize = 32;
    static constexpr int kHeaderSize = 104;

    uint32_t Append(const uint8_t* data, uint32_t len) override;
    uint8_t* Buffer() override { return m_buffer; }
    void SetLength(uint32_t len) override;
    uint32_t Length() override;
    uint32_t Size() override { return m_size; }
    uint32_t Left() override;
    uint8_t* Header() override { return m_header; }
    void ClearHeader() override;
    void Release() override;
    int32_t AddRef() override;
    int32_t RefCount() override;

    void PutExtra(const uint8_t extra[kExtraSize]);
    void GetExtra(uint8_t extra[kExtraSize]);

private:
    friend class CPacketManagerImp;
    uint8_t* m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_length = 0;
    int32_t m_refCount = 0;
    CMutex m_lock;
    uint8_t m_extra[kExtraSize] = {};
    uint8_t m_header[kHeaderSize] = {};
    CPacketImp* m_next = nullptr;
    CPacketManagerImp* m_owner = nullptr;
};

class CPacketManagerImp {
public:
    static constexpr int kMaxOrders = 33;

    // buffer: external memory of sizeKB KB, or null to take it from the heap.
    CPacketManagerImp(void* buffer, uint32_t sizeKB);
    ~CPacketManagerImp();
    CPacketManagerImp(const CPacketManagerImp&) = delete;
    CPacketManagerImp& operator=(const CPacketManagerImp&) = delete;

    CPacket* GetPacket(uint32_t size);
    void PrintUsage();
    void PrintFreeList();

    // Figures for callers and tests.
    uint32_t SizeKB() const { return m_sizeKB; }
    uint32_t FreeKB();
    int Orders() const { return m_orders; }
    std::string FreeListText();      // "order:index,index;..." of every order
    uint8_t* Base() const { return m_base; }

private:
    friend class CPacketImp;
    struct Node {
        Node* prev = nullptr;
        Node* next = nullptr;   // null while the block is not free
        uint32_t index = 0;
    };
    void Unlink(int order, Node* n);
    void PushFront(int order, Node* n);
    bool AllocDescriptors();
    void Free(CPacketImp* p);
    uint32_t FreeKBLocked() const;

    uint8_t* m_raw = nullptr;
    bool m_ownsRaw = false;
    uint8_t* m_base = nullptr;
    CMutex m_lock;
    Node* m_nodes[kMaxOrders] = {};
    Node* m_head[kMaxOrders] = {};
    uint32_t m_nodeCount[kMaxOrders] = {};
    int m_orders = 0;
    uint32_t m_sizeKB = 0;
    CPacketImp* m_freeDesc = nullptr;
    std::vector<CPacketImp*> m_descBlocks;   // arrays of descriptors, freed with the pool
};

// The process-wide pool, created on first use.
class CPacketManager {
public:
    static CPacketManagerImp* Instance();
    // Takes effect only before the pool's first use.
    static void Config(void* buffer, uint32_t sizeKB);
    static CPacket* GetPacket(uint32_t size) { return Instance()->GetPacket(size); }
};

} // namespace mp4s

#endif
