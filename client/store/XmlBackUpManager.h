#pragma once
// The PC-side backup recording plan's general settings, disks and channels, kept in backup.xml:
//   <BackupManager>
//     <Maininfo Name PacketTime Cover Reservetime Linkpackettime><Disk Diskid/></Maininfo>
//     <ChannelS><Channel DevID ChannelNo Name channeltype/></ChannelS>
//   </BackupManager>
// Used on the GUI thread only.

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class CXmlBackupChannel
{
public:
    CXmlBackupChannel(int devId, int channelNo, const char* name, int channelType);
    virtual ~CXmlBackupChannel();

    int32_t channelType;   // 2 video channel, 3 port
    int32_t devId;
    int32_t channelNo;
    char name[36];
};

class CXmlBackupDisk
{
public:
    explicit CXmlBackupDisk(int id) : diskId(id) {}
    virtual ~CXmlBackupDisk();
    int32_t diskId;
};

class CXmlBackUpManager
{
public:
    CXmlBackUpManager();
    virtual ~CXmlBackUpManager();

    // 0; -101 null path; -102 not loaded; -201 no root; -202 a Channel without Name (the
    // channels before it stay). A file that exists but could not be read whole is set aside,
    // so the next save does not overwrite what it held.
    int Load(const char* path);
    // 0; -101 no path given by a load; -102 not written (the old file stays whole).
    int Save();

    CXmlBackupChannel* AddChannel(int devId, int channelNo, const char* name, int channelType);
    void ClearChannels();
    CXmlBackupChannel* FirstChannel();
    CXmlBackupChannel* NextChannel();
    bool HasChannel(int devId, int channelNo) const;
    int ChannelCount() const { return static_cast<int>(m_channels.size()); }

    CXmlBackupDisk* AddDisk(int id);
    bool HasDisk(int id) const;
    void RemoveDisk(int id);
    void ClearDisks();
    CXmlBackupDisk* FirstDisk();
    CXmlBackupDisk* NextDisk();

    int PacketTime = 15;
    int Cover = 0;
    int Linkpackettime = 1;
    int Reservetime = 5;
    char name[256];

private:
    std::vector<std::unique_ptr<CXmlBackupChannel>> m_channels;
    size_t m_channelCursor = 0;
    QByteArray m_path;
    std::vector<std::unique_ptr<CXmlBackupDisk>> m_disks;
    size_t m_diskCursor = 0;
};
