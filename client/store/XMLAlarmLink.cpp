/*
 * Keeps alarm linkage settings in memory as a tree of owned objects and moves them to and from
 * XML. XMLAlarmLink owns sources and alarm sets through maps of raw pointers, a source owns its
 * type links, and a type link holds policies and a weekly schedule. Replacing, removing or
 * clearing an entry deletes it, so pointers handed out for it end there. Load parses a file and
 * lets Read rebuild the tree; Save lets Write build a document and then replaces the file. Both
 * directions walk kAlarmTypeFileOrder, so a type outside that list is not stored.
 */
#include "store/XMLAlarmLink.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Write emits type elements in this order and Read looks up only these types, so a new type must
// be added here and in AlarmTypeElementName. An entry without a name would go wrong in Read,
// because tinyxml2 takes a null name in FirstChildElement as a match for any element.
const uint16_t kAlarmTypeFileOrder[17] = {
    ALARM_MOTION, ALARM_VIDEO_LOSS, ALARM_SENSOR, ALARM_TAMPER, ALARM_DISK_FULL, ALARM_DISK_ERROR,
    ALARM_DISCONNECT, ALARM_ANALYZE, ALARM_SOUND, ALARM_FACE, ALARM_HUMAN, ALARM_CAR,
    ALARM_FLAME, ALARM_EBIKE, ALARM_HELMET, ALARM_LOITER, ALARM_LICENSE,
};

// A type not listed here, an unknown value included, counts as a video source.
int AlarmChannelTypeOf(int alarmType)
{
    switch (alarmType) {
    case ALARM_SENSOR:
        return ALARM_SRC_INPUT;
    case ALARM_DISK_FULL:
    case ALARM_DISK_ERROR:
    case ALARM_DISCONNECT:
        return ALARM_SRC_DEVICE;
    default:
        return ALARM_SRC_VIDEO;
    }
}

// These spellings are the element names in the file, used for writing and for lookup alike.
// Changing one would make Read pass over the entries of existing files without an error.
const char* AlarmTypeElementName(int alarmType)
{
    switch (alarmType) {
    case ALARM_SENSOR: return "AlarmSensor";
    case ALARM_MOTION: return "MotionDetecet";
    case ALARM_TAMPER: return "VideoShelter";
    case ALARM_VIDEO_LOSS: return "VideoLost";
    case ALARM_DISK_FULL: return "DISKFul";
    case ALARM_DISK_ERROR: return "DISKError";
    case ALARM_SOUND: return "SoundDetect";
    case ALARM_DISCONNECT: return "Disconnect";
    case ALARM_ANALYZE: return "Analyze";
    case ALARM_FACE: return "VideoFace";
    case ALARM_HUMAN: return "VideoHuman";
    case ALARM_CAR: return "VideoCar";
    case ALARM_FLAME: return "FlameDetect";
    case ALARM_EBIKE: return "EbikeDetect";
    case ALARM_HELMET: return "HelmetDetect";
    case ALARM_LOITER: return "LoiterDetect";
    case ALARM_LICENSE: return "LicenseDetect";
    default: return nullptr;
    }
}

namespace {

// Decimal conversion as the C library's does it (white space, sign, digits up to the first
// other character, none gives 0); the caller narrows to the field's width. Unsigned fields
// narrow the same 64-bit value, so ids above 2^31-1 read back as they were written.
long long ParseDecimal(const char* text)
{
    if (!text)
        return 0;
    return std::strtoll(text, nullptr, 10);
}

// Reads a required attribute; false when it is missing.
template <class T>
bool Req(const tinyxml2::XMLElement* e, const char* name, T& out)
{
    // Only a missing attribute fails, and out is then left untouched. Text that is not a number
    // still counts as present and gives 0.
    const char* v = e->Attribute(name);
    if (!v)
        return false;
    out = static_cast<T>(ParseDecimal(v));
    return true;
}

void SetUInt(tinyxml2::XMLElement* e, const char* name, uint32_t v)
{
    e->SetAttribute(name, static_cast<unsigned>(v));
}

void SetInt(tinyxml2::XMLElement* e, const char* name, int v)
{
    e->SetAttribute(name, v);
}

void KeepAside(const char* path, const char* why)
{
    const QString src = QString::fromUtf8(path);
    const QString aside = src + QStringLiteral(".unreadable");
    // QFile::copy does not overwrite, so an earlier copy has to go first. The file is copied, not
    // renamed, and stays at its own path.
    QFile::remove(aside);
    const bool kept = QFile::copy(src, aside);
    std::fprintf(stderr, "alarmlink.xml: %s (%s); %s\n", why, path,
                 kept ? "a copy is kept as .unreadable" : "no copy could be kept");
}

}  // namespace

// ---------------------------------------------------------------- XMLAlarmTypeLink

XMLAlarmTypeLink::XMLAlarmTypeLink(uint16_t alarmType)
    : AlarmType(alarmType)
{
    // A zeroed slot has equal begin and end, which IsArmed and MergeSection take as empty, so a
    // new link is not armed at any time.
    std::memset(Schedule, 0, sizeof Schedule);
    // The end position stands for no walk under way: NextPolicy returns -1 until FirstPolicy has
    // been called.
    m_cursor = Policies.end();
}

bool XMLAlarmTypeLink::HasPolicy(uint32_t devId, int channel) const
{
    for (const auto& p : Policies)
        if (p.DevID == devId && p.Channel == channel)
            return true;
    return false;
}

int XMLAlarmTypeLink::FindPolicy(uint32_t devId, int channel, XMLAlarmPolicy& out) const
{
    for (const auto& p : Policies)
        if (p.DevID == devId && p.Channel == channel) {
            out = p;
            return 0;
        }
    return -1;
}

// Does not look for an existing entry with the same device and channel. Lookup, update and removal
// act on the first match, so a duplicate stays hidden until the one before it is removed.
int XMLAlarmTypeLink::AddPolicy(XMLAlarmPolicy policy)
{
    Policies.push_back(policy);
    return 0;
}

int XMLAlarmTypeLink::UpdatePolicy(uint32_t devId, int channel, const XMLAlarmPolicy& policy)
{
    for (auto& p : Policies)
        if (p.DevID == devId && p.Channel == channel) {
            // The whole entry is replaced, DevID and Channel included, so a policy carrying
            // another pair is found under that pair from now on.
            p = policy;
            return 0;
        }
    return -1;
}

int XMLAlarmTypeLink::RemovePolicy(uint32_t devId, int channel)
{
    for (auto it = Policies.begin(); it != Policies.end(); ++it)
        if (it->DevID == devId && it->Channel == channel) {
            // The cursor must not stay on an erased element. It goes to the end, so after removing
            // the policy just returned, NextPolicy gives -1 instead of going on with the following
            // one.
            if (m_cursor == it)
                m_cursor = Policies.end();
            Policies.erase(it);
            return 0;
        }
    return -1;
}

void XMLAlarmTypeLink::ClearPolicies()
{
    Policies.clear();
    m_cursor = Policies.end();
}

int XMLAlarmTypeLink::FirstPolicy(XMLAlarmPolicy& out)
{
    // The cursor stays on the policy handed out; NextPolicy steps forward before it reads.
    m_cursor = Policies.begin();
    if (m_cursor == Policies.end())
        return -1;
    out = *m_cursor;
    return 0;
}

int XMLAlarmTypeLink::NextPolicy(XMLAlarmPolicy& out)
{
    // Advancing an end iterator is undefined, so a finished or never started walk is caught before
    // the increment.
    if (m_cursor == Policies.end())
        return -1;
    ++m_cursor;
    if (m_cursor == Policies.end())
        return -1;
    out = *m_cursor;
    return 0;
}

bool XMLAlarmTypeLink::IsWindowUsedByOther(uint32_t devId, int channel, int window) const
{
    // The entry of the given device and channel is left out, so keeping its present window does
    // not count as a conflict.
    for (const auto& p : Policies)
        if (p.window == window && !(p.DevID == devId && p.Channel == channel))
            return true;
    return false;
}

bool XMLAlarmTypeLink::IsDecoderUsedByOther(uint32_t devId, int channel, uint32_t decoder, int decoderChannel) const
{
    for (const auto& p : Policies)
        if (p.Decoder == decoder && p.DecoderChanner == decoderChannel && !(p.DevID == devId && p.Channel == channel))
            return true;
    return false;
}

void XMLAlarmTypeLink::ResetScheduleAllDay()
{
    std::memset(Schedule, 0, sizeof Schedule);
    // Only slot 0 of each day is set, to 0:00:00 through 23:59:59, which is 0 to 86399 seconds.
    // The end second counts in IsArmed, so the whole day is covered, and the other slots stay
    // empty.
    for (auto& day : Schedule) {
        day[0].EndHour = 23;
        day[0].EndMin = 59;
        day[0].EndSec = 59;
    }
}

int XMLAlarmTypeLink::CopyFrom(const XMLAlarmTypeLink* other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    AlarmType = other->AlarmType;
    Open = other->Open;
    Emap = other->Emap;
    Capture = other->Capture;
    Sound = other->Sound;
    std::memcpy(Schedule, other->Schedule, sizeof Schedule);
    AlarmRecord = other->AlarmRecord;
    TimeBefore = other->TimeBefore;
    TimeAfter = other->TimeAfter;
    WndCount = other->WndCount;
    Policies = other->Policies;
    // Assigning the list invalidates iterators into its former contents, so the cursor cannot keep
    // its place.
    m_cursor = Policies.end();
    return 0;
}

// The caller owns the copy and has to delete it.
XMLAlarmTypeLink* XMLAlarmTypeLink::Clone() const
{
    auto* copy = new XMLAlarmTypeLink(AlarmType);
    if (copy->CopyFrom(this) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Both ends of a section count: with 8:00:00 to 9:00:00, that is 28800 to 32400, second 32400 is
// armed and 32401 is not. A day outside the schedule is never armed.
bool XMLAlarmTypeLink::IsArmed(int day, int secondOfDay) const
{
    if (day < 0 || day >= kScheduleDays)
        return false;
    bool armed = false;
    for (const auto& s : Schedule[day]) {
        const int b = s.BeginSeconds();
        const int e = s.EndSeconds();
        // The first empty slot ends the scan, so a day's sections must stand at the front without
        // gaps. MergeSection keeps to this by filling the first free slot it meets.
        if (b == e)
            break;
        if (b <= secondOfDay && secondOfDay <= e)
            armed = true;
    }
    return armed;
}

// ---------------------------------------------------------------- XMLAlarmSource

XMLAlarmSource::XMLAlarmSource(uint32_t devId, int channel, int channelType)
    : DevID(devId), Channel(static_cast<int16_t>(channel)), ChannelType(static_cast<int16_t>(channelType))
{
}

XMLAlarmSource::~XMLAlarmSource()
{
    ClearTypeLinks();
}

// Changes the fields only. A source already held by an XMLAlarmLink stays filed under the key made
// from its former identity, which lookups go on using.
void XMLAlarmSource::SetIdentity(uint32_t devId, int channel, int channelType)
{
    DevID = devId;
    Channel = static_cast<int16_t>(channel);
    ChannelType = static_cast<int16_t>(channelType);
}

bool XMLAlarmSource::HasTypeLink(uint16_t alarmType) const
{
    return TypeLinks.count(alarmType) != 0;
}

XMLAlarmTypeLink* XMLAlarmSource::FindTypeLink(uint16_t alarmType) const
{
    auto it = TypeLinks.find(alarmType);
    return it == TypeLinks.end() ? nullptr : it->second;
}

XMLAlarmTypeLink* XMLAlarmSource::CreateTypeLink(uint16_t alarmType)
{
    auto* link = new XMLAlarmTypeLink(alarmType);
    auto it = TypeLinks.find(alarmType);
    if (it != TypeLinks.end()) {
        // The map slot is reused for the new link; pointers to the old one are invalid from here
        // on.
        delete it->second;  // a replaced entry would otherwise leak
        it->second = link;
    } else {
        TypeLinks.emplace(alarmType, link);
    }
    return link;
}

int XMLAlarmSource::RemoveTypeLink(uint16_t alarmType)
{
    auto it = TypeLinks.find(alarmType);
    if (it == TypeLinks.end())
        return -1;
    delete it->second;
    TypeLinks.erase(it);
    return 0;
}

void XMLAlarmSource::ClearTypeLinks()
{
    for (auto& kv : TypeLinks)
        delete kv.second;
    TypeLinks.clear();
}

int XMLAlarmSource::CopyFrom(const XMLAlarmSource* other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    ClearTypeLinks();
    DevID = other->DevID;
    Channel = other->Channel;
    // Each link is cloned, not shared, because both sources delete their links when they are
    // destroyed or cleared.
    for (const auto& kv : other->TypeLinks) {
        XMLAlarmTypeLink* clone = kv.second ? kv.second->Clone() : nullptr;
        if (clone)
            TypeLinks[clone->AlarmType] = clone;
    }
    return 0;
}

XMLAlarmSource* XMLAlarmSource::Clone() const
{
    // CopyFrom does not carry ChannelType over, so the constructor has to receive it here.
    auto* copy = new XMLAlarmSource(DevID, Channel, ChannelType);
    if (copy->CopyFrom(this) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------- XMLAlarmSet

XMLAlarmSet::XMLAlarmSet(uint16_t alarmType)
    : AlarmType(alarmType)
{
    std::memset(SoundPath, 0, sizeof SoundPath);
}

void XMLAlarmSet::SetSoundPath(const char* path)
{
    // Clearing first leaves the rest of the field zero after a short text, and the whole field
    // empty for a null path. path must not point into SoundPath itself, as it would be erased
    // before it is read.
    std::memset(SoundPath, 0, sizeof SoundPath);
    if (!path)
        return;
    size_t n = std::strlen(path);
    // The loop looks at path[n], the first byte left out. If that is a continuation byte
    // (10xxxxxx), the cut lies inside a character, and n moves back to its lead byte, which is
    // left out as well.
    if (n > sizeof SoundPath - 1) {
        n = sizeof SoundPath - 1;
        // Do not leave half a UTF-8 character at the end.
        while (n > 0 && (static_cast<unsigned char>(path[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(SoundPath, path, n);
}

// ---------------------------------------------------------------- XMLAlarmLink

XMLAlarmLink::XMLAlarmLink()
{
    m_cursor = m_sources.end();
}

XMLAlarmLink::~XMLAlarmLink()
{
    ClearAlarmSets();
    ClearSources();
}

std::string XMLAlarmLink::SourceKey(uint32_t devId, int channel, int channelType)
{
    // Device 7, channel 2 and channel type 1 give 7:2:1. The colons keep 1:12:0 and 11:2:0 apart,
    // and the longest possible key, 35 characters with its NUL, fits the buffer easily.
    char key[64];
    std::snprintf(key, sizeof key, "%u:%d:%d", devId, channel, channelType);
    return key;
}

bool XMLAlarmLink::HasSource(uint32_t devId, int channel, int channelType) const
{
    return m_sources.count(SourceKey(devId, channel, channelType)) != 0;
}

XMLAlarmSource* XMLAlarmLink::FindSource(uint32_t devId, int channel, int channelType) const
{
    auto it = m_sources.find(SourceKey(devId, channel, channelType));
    return it == m_sources.end() ? nullptr : it->second;
}

XMLAlarmSource* XMLAlarmLink::CreateSource(uint32_t devId, int channel, int channelType)
{
    auto* source = new XMLAlarmSource(devId, channel, channelType);
    const std::string key = SourceKey(devId, channel, channelType);
    auto it = m_sources.find(key);
    if (it != m_sources.end()) {
        // If the replaced source was the one NextSource would return next, the walk ends here.
        if (m_cursor == it)
            m_cursor = m_sources.end();
        delete it->second;
        it->second = source;
    } else {
        m_sources.emplace(key, source);
    }
    return source;
}

void XMLAlarmLink::AddSource(XMLAlarmSource* source)
{
    if (!source)
        return;
    char key[64];
    std::snprintf(key, sizeof key, "%u:%u:%u", source->DevID, static_cast<unsigned>(static_cast<uint16_t>(source->Channel)),
                  static_cast<unsigned>(static_cast<uint16_t>(source->ChannelType)));
    auto it = m_sources.find(key);
    if (it != m_sources.end()) {
        // The link takes ownership of the source. Another source under the same key is deleted,
        // but adding the pointer that is already stored must not free it.
        if (it->second != source)
            delete it->second;
        it->second = source;
    } else {
        m_sources.emplace(key, source);
    }
}

int XMLAlarmLink::RemoveSource(uint32_t devId, int channel, int channelType)
{
    auto it = m_sources.find(SourceKey(devId, channel, channelType));
    if (it == m_sources.end())
        return -1;
    // The cursor stands on the entry to be returned next. The source NextSource has just returned
    // can therefore be removed and the walk goes on, while removing the upcoming one ends it.
    if (m_cursor == it)
        m_cursor = m_sources.end();
    delete it->second;
    m_sources.erase(it);
    return 0;
}

void XMLAlarmLink::ClearSources()
{
    for (auto& kv : m_sources)
        delete kv.second;
    m_sources.clear();
    m_cursor = m_sources.end();
}

XMLAlarmSource* XMLAlarmLink::FirstSource()
{
    m_cursor = m_sources.begin();
    return NextSource();
}

XMLAlarmSource* XMLAlarmLink::NextSource()
{
    if (m_cursor == m_sources.end())
        return nullptr;
    // Read before advancing, unlike NextPolicy, whose cursor stays on the item it returned. That
    // lets FirstSource simply set the cursor to the beginning and call this; an empty map gives
    // null.
    XMLAlarmSource* s = m_cursor->second;
    ++m_cursor;
    return s;
}

XMLAlarmSet* XMLAlarmLink::CreateAlarmSet(uint16_t alarmType)
{
    auto* set = new XMLAlarmSet(alarmType);
    auto it = m_alarmSets.find(alarmType);
    if (it != m_alarmSets.end()) {
        delete it->second;
        it->second = set;
    } else {
        m_alarmSets.emplace(alarmType, set);
    }
    return set;
}

XMLAlarmSet* XMLAlarmLink::FindAlarmSet(uint16_t alarmType) const
{
    auto it = m_alarmSets.find(alarmType);
    return it == m_alarmSets.end() ? nullptr : it->second;
}

int XMLAlarmLink::SetAlarmSet(const XMLAlarmSet& record, uint16_t alarmType)
{
    auto it = m_alarmSets.find(alarmType);
    // A type without a set is not created: 0 means nothing was stored, 1 that the record was
    // copied in. CreateAlarmSet has to come first.
    if (it == m_alarmSets.end())
        return 0;
    *it->second = record;
    return 1;
}

int XMLAlarmLink::RemoveAlarmSet(uint16_t alarmType)
{
    auto it = m_alarmSets.find(alarmType);
    if (it == m_alarmSets.end())
        return -1;
    delete it->second;
    m_alarmSets.erase(it);
    return 0;
}

void XMLAlarmLink::ClearAlarmSets()
{
    for (auto& kv : m_alarmSets)
        delete kv.second;
    m_alarmSets.clear();
}

int XMLAlarmLink::CopyFrom(const XMLAlarmLink* other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    // Both maps are emptied before copying, so the result is a replacement and not a merge with
    // what was here.
    ClearSources();
    ClearAlarmSets();
    for (const auto& kv : other->m_sources) {
        XMLAlarmSource* clone = kv.second ? kv.second->Clone() : nullptr;
        // AddSource takes the clone over, so nothing has to be freed here.
        if (clone)
            AddSource(clone);
    }
    for (const auto& kv : other->m_alarmSets) {
        auto* set = new XMLAlarmSet(kv.first);
        *set = *kv.second;
        m_alarmSets[kv.first] = set;
    }
    return 0;
}

XMLAlarmLink* XMLAlarmLink::Clone() const
{
    auto* copy = new XMLAlarmLink;
    if (copy->CopyFrom(this) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------- the file

void XMLAlarmLink::MergeSection(ArmingSection* sections, int beginHour, int beginMin, int beginSec, int endHour,
                                int endMin, int endSec)
{
    if (!sections)
        return;
    // Sections are compared in seconds of the day, so 8:30:00 is 8 * 3600 + 30 * 60 = 30600.
    const int B = beginHour * 3600 + beginMin * 60 + beginSec;
    const int N = endHour * 3600 + endMin * 60 + endSec;
    // The first slot that is empty or meets the new section takes it. With 8:00 to 12:00 in slot
    // 0, adding 10:00 to 14:00 gives B = 36000, N = 50400, S = 28800 and E = 43200; B <= E and E <
    // N hold, so the slot becomes 8:00 to 14:00. Slots already filled are not joined with each
    // other, and a section that finds no place is dropped.
    for (int i = 0; i < kSectionsPerDay; ++i) {
        ArmingSection& s = sections[i];
        const int S = s.BeginSeconds();
        const int E = s.EndSeconds();
        // An empty slot is filled, and a slot lying strictly inside the new section is replaced by
        // it.
        if (S == E || (B < S && E < N)) {
            s = ArmingSection{beginHour, beginMin, beginSec, endHour, endMin, endSec};
            return;
        }
        // The slot already covers the new section, so there is nothing to add.
        if (S <= B && N <= E)
            return;
        // The section begins earlier and reaches the slot; touching is enough. Adding 6:00 to 8:00
        // to a slot of 8:00 to 12:00 has S = N = 28800 and gives 6:00 to 12:00.
        if (B < S && S <= N) {
            s.BeginHour = beginHour;
            s.BeginMin = beginMin;
            s.BeginSec = beginSec;
            return;
        }
        if (B <= E && E < N) {
            s.EndHour = endHour;
            s.EndMin = endMin;
            s.EndSec = endSec;
            return;
        }
    }
}

int XMLAlarmLink::Load(const char* path)
{
    if (!path)
        return -101;
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLError err = doc.LoadFile(path);
    if (err != tinyxml2::XML_SUCCESS) {
        // A file that does not exist leaves nothing to keep, so it gets neither a copy nor a
        // message.
        if (err != tinyxml2::XML_ERROR_FILE_NOT_FOUND)
            KeepAside(path, "the file cannot be read as XML; the linkage stays as it was");
        return -102;
    }
    // Cleared only once the file has parsed, so a missing or malformed file leaves the sources in
    // memory. Alarm sets are not cleared: one the file does not name keeps its values.
    ClearSources();
    const int r = Read(doc);
    if (r == -401)
        KeepAside(path, "a required attribute is missing; only the part before it was loaded");
    else if (r == -201)
        KeepAside(path, "no AlarmLink root element");
    return r;
}

int XMLAlarmLink::Save(const char* path)
{
    if (!path)
        return -101;
    tinyxml2::XMLDocument doc;
    const int r = Write(doc);
    if (r != 0)
        return r;
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // QSaveFile writes to a temporary file and puts it in place of path only at commit, so a
    // failed write leaves the old file whole.
    QSaveFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::WriteOnly))
        return -102;
    const qint64 size = printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0;  // without the terminator
    if (file.write(printer.CStr(), size) != size) {
        file.cancelWriting();
        return -102;
    }
    return file.commit() ? 0 : -102;
}

int XMLAlarmLink::Write(tinyxml2::XMLDocument& doc)
{
    // Everything is appended, so doc must come in empty.
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("AlarmLink");
    doc.InsertEndChild(root);

    tinyxml2::XMLElement* setRoot = doc.NewElement("AlarmSet");
    root->InsertEndChild(setRoot);
    for (uint16_t type : kAlarmTypeFileOrder) {
        const XMLAlarmSet* set = FindAlarmSet(type);
        if (!set)
            continue;
        tinyxml2::XMLElement* e = doc.NewElement(AlarmTypeElementName(type));
        SetInt(e, "Enable", set->Enable);
        SetInt(e, "Sound", set->Sound);
        SetInt(e, "Capture", set->Capture);
        // SetAlarmSet copies a caller's record as it is, so the path may lack its NUL. The local
        // copy is terminated before tinyxml2 reads it as a string, and the stored set stays
        // unchanged.
        char path[sizeof set->SoundPath];
        std::memcpy(path, set->SoundPath, sizeof path);
        path[sizeof path - 1] = 0;
        e->SetAttribute("SoundPath", path);
        setRoot->InsertEndChild(e);
    }

    for (const auto& kv : m_sources) {
        XMLAlarmSource* src = kv.second;
        tinyxml2::XMLElement* dev = doc.NewElement("AlarmDevice");
        SetUInt(dev, "DevID", src->DevID);
        SetInt(dev, "Channel", src->Channel);
        SetInt(dev, "ChannelType", src->ChannelType);
        root->InsertEndChild(dev);
        for (uint16_t type : kAlarmTypeFileOrder) {
            XMLAlarmTypeLink* link = src->FindTypeLink(type);
            if (!link)
                continue;
            tinyxml2::XMLElement* e = doc.NewElement(AlarmTypeElementName(type));
            SetInt(e, "AlarmRecord", link->AlarmRecord);
            SetInt(e, "TimeBefore", link->TimeBefore);
            SetInt(e, "TimeAfter", link->TimeAfter);
            SetInt(e, "Emap", link->Emap);
            SetInt(e, "Capture", link->Capture);
            SetInt(e, "Sound", link->Sound);
            SetInt(e, "WndCount", link->WndCount);
            SetInt(e, "Open", link->Open);
            dev->InsertEndChild(e);
            for (int day = 0; day < kScheduleDays; ++day) {
                for (const ArmingSection& s : link->Schedule[day]) {
                    // Only sections with a positive length are written. Since this skips a slot
                    // and does not stop, a section behind an empty slot is saved too, and
                    // MergeSection moves it to a free slot further forward on loading.
                    if (!(s.BeginSeconds() < s.EndSeconds()))
                        continue;
                    tinyxml2::XMLElement* t = doc.NewElement("Time");
                    SetInt(t, "Week", day);
                    SetInt(t, "BeginHour", s.BeginHour);
                    SetInt(t, "BeginSec", s.BeginSec);
                    SetInt(t, "BeginMin", s.BeginMin);
                    SetInt(t, "EndHour", s.EndHour);
                    SetInt(t, "EndSec", s.EndSec);
                    SetInt(t, "EndMin", s.EndMin);
                    e->InsertEndChild(t);
                }
            }
            XMLAlarmPolicy p;
            // This walk uses the link's own cursor, so saving ends a FirstPolicy and NextPolicy
            // walk that a caller has under way on the same link.
            for (int r = link->FirstPolicy(p); r == 0; r = link->NextPolicy(p)) {
                tinyxml2::XMLElement* pe = doc.NewElement("Policy");
                SetUInt(pe, "DevID", p.DevID);
                SetInt(pe, "Channel", p.Channel);
                SetInt(pe, "window", p.window);
                SetInt(pe, "Prepoint", p.Prepoint);
                SetInt(pe, "stayTime", static_cast<int32_t>(p.stayTime));
                SetUInt(pe, "Decoder", p.Decoder);
                SetInt(pe, "DecoderChanner", p.DecoderChanner);
                SetInt(pe, "Stream", static_cast<int32_t>(p.Stream));
                e->InsertEndChild(pe);
            }
        }
    }
    return 0;
}

int XMLAlarmLink::ReadTypeLink(tinyxml2::XMLElement* e, XMLAlarmSource* source, uint16_t type)
{
    // The link joins the source before its attributes are checked. When one is missing, the source
    // keeps the link with the values read up to that point.
    XMLAlarmTypeLink* link = source->CreateTypeLink(type);
    if (!Req(e, "AlarmRecord", link->AlarmRecord) || !Req(e, "TimeBefore", link->TimeBefore) ||
        !Req(e, "TimeAfter", link->TimeAfter) || !Req(e, "Emap", link->Emap) || !Req(e, "Capture", link->Capture) ||
        !Req(e, "Sound", link->Sound) || !Req(e, "WndCount", link->WndCount) || !Req(e, "Open", link->Open))
        return -401;
    for (auto* t = e->FirstChildElement("Time"); t; t = t->NextSiblingElement("Time")) {
        int week = 0, bh = 0, bm = 0, bs = 0, eh = 0, em = 0, es = 0;
        if (!Req(t, "Week", week) || !Req(t, "BeginHour", bh) || !Req(t, "BeginMin", bm) || !Req(t, "BeginSec", bs) ||
            !Req(t, "EndHour", eh) || !Req(t, "EndMin", em) || !Req(t, "EndSec", es))
            return -401;
        // week indexes Schedule below, so it must be in range. A bad day costs only this one
        // element, whereas a missing attribute ends the whole load with -401.
        if (week < 0 || week >= kScheduleDays) {
            std::fprintf(stderr, "alarmlink.xml: Time element with Week %d on line %d skipped\n", week, t->GetLineNum());
            continue;
        }
        // Times of a day only: 0:00:00 to 24:00:00. Anything else is a corrupt element (and
        // would overflow the second counts), skipped like an unknown day.
        auto inDay = [](int h, int m, int sec) {
            // Hour 24 passes only as 24:00:00, which is exactly 86400 seconds; 24:00:01 makes
            // 86401 and is refused.
            return h >= 0 && h <= 24 && m >= 0 && m <= 59 && sec >= 0 && sec <= 59 && h * 3600 + m * 60 + sec <= 86400;
        };
        if (!inDay(bh, bm, bs) || !inDay(eh, em, es)) {
            std::fprintf(stderr, "alarmlink.xml: Time element with a time outside the day on line %d skipped\n",
                         t->GetLineNum());
            continue;
        }
        // Sections that overlap or touch are merged here, so the schedule can hold fewer sections
        // than the file lists.
        MergeSection(link->Schedule[week], bh, bm, bs, eh, em, es);
    }
    for (auto* pe = e->FirstChildElement("Policy"); pe; pe = pe->NextSiblingElement("Policy")) {
        XMLAlarmPolicy p;
        if (!Req(pe, "DevID", p.DevID) || !Req(pe, "Channel", p.Channel) || !Req(pe, "window", p.window) ||
            !Req(pe, "stayTime", p.stayTime) || !Req(pe, "Prepoint", p.Prepoint) || !Req(pe, "Decoder", p.Decoder) ||
            !Req(pe, "DecoderChanner", p.DecoderChanner) || !Req(pe, "Stream", p.Stream))
            return -401;
        // Added only after all its attributes were read, so a policy is never stored half filled;
        // those before a failing one stay in the link.
        link->AddPolicy(p);
    }
    return 0;
}

int XMLAlarmLink::Read(tinyxml2::XMLDocument& doc)
{
    tinyxml2::XMLElement* root = doc.FirstChildElement("AlarmLink");
    if (!root)
        return -201;
    // Devices are read before the sets although Write puts AlarmSet first in the file. A missing
    // attribute in a device therefore returns before any set has been touched.
    for (auto* dev = root->FirstChildElement("AlarmDevice"); dev; dev = dev->NextSiblingElement("AlarmDevice")) {
        uint32_t devId = 0;
        int16_t channel = 0, channelType = 0;
        if (!Req(dev, "DevID", devId) || !Req(dev, "Channel", channel) || !Req(dev, "ChannelType", channelType))
            return -401;
        // A second AlarmDevice with the same identity replaces the first one together with its
        // links.
        XMLAlarmSource* source = CreateSource(devId, channel, channelType);
        for (uint16_t type : kAlarmTypeFileOrder) {
            // Only the first element of each name counts within a device. If there is none, the
            // source has no link of that type.
            tinyxml2::XMLElement* e = dev->FirstChildElement(AlarmTypeElementName(type));
            if (!e)
                continue;
            const int r = ReadTypeLink(e, source, type);
            if (r != 0)
                return r;
        }
    }
    tinyxml2::XMLElement* setRoot = root->FirstChildElement("AlarmSet");
    // A file without AlarmSet is accepted, and the sets in memory stay as they are.
    if (!setRoot)
        return 0;
    for (uint16_t type : kAlarmTypeFileOrder) {
        tinyxml2::XMLElement* e = setRoot->FirstChildElement(AlarmTypeElementName(type));
        if (!e)
            continue;
        XMLAlarmSet* set = CreateAlarmSet(type);
        if (!Req(e, "Enable", set->Enable) || !Req(e, "Sound", set->Sound) || !Req(e, "Capture", set->Capture))
            return -401;
        // SoundPath is the one optional attribute: without it, the newly created set keeps the
        // empty path from its constructor.
        if (const char* path = e->Attribute("SoundPath"))
            set->SetSoundPath(path);
    }
    return 0;
}
