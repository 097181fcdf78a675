/*
 * Moves the plan's settings, disks and channels between memory and an XML file. Load empties both
 * lists, stores the path and refills the lists through AddDisk and AddChannel. Save builds a new
 * document from the fields and writes it to the stored path, so a Load with a path must come
 * first. Each list has one cursor shared by its First and Next calls: two walks over the same list
 * cannot be interleaved, while a disk walk and a channel walk can.
 */
#include "store/XmlBackUpManager.h"

#include "store/ItemCursor.h"
#include "store/StoreXmlFile.h"

#include <QString>

#include <tinyxml2.h>

#include <cstring>

using namespace tinyxml2;

CXmlBackupChannel::CXmlBackupChannel(int devId_, int channelNo_, const char* name_, int channelType_)
    : channelType(channelType_), devId(devId_), channelNo(channelNo_)
{
    CopyFieldText(name, sizeof name, name_);
}

CXmlBackupChannel::~CXmlBackupChannel() = default;
CXmlBackupDisk::~CXmlBackupDisk() = default;

CXmlBackUpManager::CXmlBackUpManager()
{
    // The one setting without a default in the class; zeroed so that a Save finds an empty string
    // when nothing has given a name.
    std::memset(name, 0, sizeof name);
}

CXmlBackUpManager::~CXmlBackUpManager() = default;

int CXmlBackUpManager::Load(const char* path)
{
    if (path == nullptr)
        return -101;
    // Cleared before the file is read, so a file without a usable root leaves empty lists, not
    // those of the previous one. A null path returns earlier and changes nothing.
    ClearChannels();
    ClearDisks();
    m_path = QByteArray(path).left(255);
    const QString file = QString::fromUtf8(m_path);
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (const int rc = LoadXmlRoot(doc, m_path, "BackupManager", root))
        return rc;
    // Without a Maininfo the settings keep the values they had and no disk is read, since the Disk
    // elements lie inside it.
    if (XMLElement* main = root->FirstChildElement("Maininfo"))
    {
        PacketTime = LeadingInt(main->Attribute("PacketTime"));
        Reservetime = LeadingInt(main->Attribute("Reservetime"));
        Linkpackettime = LeadingInt(main->Attribute("Linkpackettime"));
        // A figure other than zero counts as 1, here and in Save: a 2 in the file is loaded as 1
        // and written back as 1.
        Cover = LeadingInt(main->Attribute("Cover")) != 0 ? 1 : 0;
        if (const char* n = main->Attribute("Name"))
            CopyFieldText(name, sizeof name, n);
        for (XMLElement* d = main->FirstChildElement("Disk"); d; d = d->NextSiblingElement("Disk"))
            AddDisk(LeadingInt(d->Attribute("Diskid")));
    }
    if (XMLElement* channels = root->FirstChildElement("ChannelS"))
    {
        for (XMLElement* c = channels->FirstChildElement("Channel"); c;
             c = c->NextSiblingElement("Channel"))
        {
            const char* n = c->Attribute("Name");
            if (n == nullptr)
            {
                // The settings and disks already read stay in memory too, and m_path stays set, so
                // a Save after this writes that part to the same path.
                SetBrokenFileAside(file);
                return -202;
            }
            AddChannel(LeadingInt(c->Attribute("DevID")), LeadingInt(c->Attribute("ChannelNo")), n,
                       LeadingInt(c->Attribute("channeltype")));
        }
    }
    return 0;
}

int CXmlBackUpManager::Save()
{
    if (m_path.isEmpty())
        return -101;
    XMLDocument doc;
    XMLElement* root = StartXmlDocument(doc, "BackupManager");
    XMLElement* main = doc.NewElement("Maininfo");
    main->SetAttribute("Name", name);
    main->SetAttribute("PacketTime", PacketTime);
    main->SetAttribute("Cover", Cover != 0 ? 1 : 0);
    main->SetAttribute("Reservetime", Reservetime);
    main->SetAttribute("Linkpackettime", Linkpackettime);
    root->InsertEndChild(main);
    for (const auto& d : m_disks)
    {
        XMLElement* e = doc.NewElement("Disk");
        e->SetAttribute("Diskid", d->diskId);
        main->InsertEndChild(e);
    }
    if (!m_channels.empty())
    {
        XMLElement* channels = doc.NewElement("ChannelS");
        root->InsertEndChild(channels);
        for (const auto& c : m_channels)
        {
            XMLElement* e = doc.NewElement("Channel");
            e->SetAttribute("DevID", c->devId);
            e->SetAttribute("ChannelNo", c->channelNo);
            e->SetAttribute("Name", c->name);
            e->SetAttribute("channeltype", c->channelType);
            channels->InsertEndChild(e);
        }
    }
    return SaveXmlFile(doc, QString::fromUtf8(m_path)) ? 0 : -102;
}

CXmlBackupChannel* CXmlBackUpManager::AddChannel(int devId, int channelNo, const char* n, int type)
{
    return AppendItem(m_channels, m_channelCursor, new CXmlBackupChannel(devId, channelNo, n, type));
}

void CXmlBackUpManager::ClearChannels()
{
    // Destroys the channels, so pointers got earlier from AddChannel, FirstChannel or NextChannel
    // must not be used after this.
    m_channels.clear();
    m_channelCursor = 0;
}

CXmlBackupChannel* CXmlBackUpManager::FirstChannel()
{
    return FirstItem(m_channels, m_channelCursor);
}

CXmlBackupChannel* CXmlBackUpManager::NextChannel()
{
    return NextItem(m_channels, m_channelCursor);
}

// Compares device and channel number, not type or name. The cursor is left alone, so this may be
// called in the middle of a FirstChannel and NextChannel walk.
bool CXmlBackUpManager::HasChannel(int devId, int channelNo) const
{
    for (const auto& c : m_channels)
    {
        if (c->devId == devId && c->channelNo == channelNo)
            return true;
    }
    return false;
}

CXmlBackupDisk* CXmlBackUpManager::AddDisk(int id)
{
    return AppendItem(m_disks, m_diskCursor, new CXmlBackupDisk(id));
}

bool CXmlBackUpManager::HasDisk(int id) const
{
    for (const auto& d : m_disks)
    {
        if (d->diskId == id)
            return true;
    }
    return false;
}

void CXmlBackUpManager::RemoveDisk(int id)
{
    RemoveItem(m_disks, m_diskCursor, [id](const CXmlBackupDisk& d) { return d.diskId == id; });
}

void CXmlBackUpManager::ClearDisks()
{
    m_disks.clear();
    m_diskCursor = 0;
}

CXmlBackupDisk* CXmlBackUpManager::FirstDisk()
{
    return FirstItem(m_disks, m_diskCursor);
}

CXmlBackupDisk* CXmlBackUpManager::NextDisk()
{
    return NextItem(m_disks, m_diskCursor);
}
