#include "store/XMLDeviceInfo.h"
#include "core/DebugOutput.h"

#include "platform/os/CrashDump.h"

#include "store/DeviceRecord.h"
#include "store/StoreText.h"
#include "store/StoreXmlFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <tinyxml2.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <mutex>
#include <thread>

#include <sched.h>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

const char kDeclUpper[] = "xml version=\"1.0\" encoding=\"UTF-8\"";
const char kDeclLower[] = "xml version=\"1.0\" encoding=\"utf-8\"";

// Numbers are read as 32-bit decimals; ids written unsigned read back to the same bits.
// Accepts what strtoll would (leading white space, a sign) plus trailing blanks; anything else,
// or a value outside [INT_MIN, UINT_MAX], is no number. Hand-rolled: it runs for every channel
// entry of data.xml at each login.
bool ParseNumberSlow(const char* s, int& value)
{
    if (!s)
        return false;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    if (*s < '0' || *s > '9')
        return false;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > static_cast<int64_t>(UINT_MAX) + 1)
            return false;   // out of range whatever digits follow
    }
    while (*s == ' ' || *s == '\t')
        ++s;
    if (*s)
        return false;
    if (negative)
        v = -v;
    if (v < INT_MIN || v > static_cast<int64_t>(UINT_MAX))
        return false;
    value = static_cast<int>(static_cast<uint32_t>(v));
    return true;
}

// The usual text, up to nine plain digits and nothing else, is read inline; the rest goes to
// the full reader.
inline bool ParseNumber(const char* s, int& value)
{
    if (s && *s >= '0' && *s <= '9') {
        int v = 0;
        const char* p = s;
        for (; *p >= '0' && *p <= '9' && p - s < 9; ++p)
            v = v * 10 + (*p - '0');
        if (*p == 0) {
            value = v;
            return true;
        }
    }
    return ParseNumberSlow(s, value);
}

bool ReadNumber(const XMLElement* e, const char* name, int& value)
{
    return ParseNumber(e->Attribute(name), value);
}

// The values of the named attributes in one pass over the element's attributes (a lookup by
// name walks them all again for each name; data.xml holds tens of thousands of elements).
// Names are listed in the order the file writes them, so each attribute is first compared with
// the name after the previous match. A missing attribute leaves its value null.
template <size_t N>
void AttributeValues(const XMLElement* e, const char* const (&names)[N], const char* (&values)[N])
{
    std::fill(std::begin(values), std::end(values), nullptr);
    size_t next = 0;
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
        const char* n = a->Name();
        size_t i = next;
        for (size_t k = 0; k < N; ++k) {
            if (!values[i] && std::strcmp(n, names[i]) == 0) {
                values[i] = a->Value();
                next = i + 1 == N ? 0 : i + 1;
                break;
            }
            if (++i == N)
                i = 0;
        }
    }
}

// A text attribute into a fixed field, cut to the field size less one byte; missing reads empty.
void CopyText(const char* s, char* field, size_t size)
{
    std::memset(field, 0, size);
    if (!s)
        return;
    size_t n = std::min(std::strlen(s), size - 1);
    std::memcpy(field, s, n);
}

void ReadText(const XMLElement* e, const char* name, char* field, size_t size)
{
    CopyText(e->Attribute(name), field, size);
}

std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

template <size_t N>
void SetText(XMLElement* e, const char* name, const char (&field)[N])
{
    e->SetAttribute(name, FieldText(field, N).c_str());
}

template <size_t N>
bool SameText(const char (&a)[N], const char (&b)[N])
{
    return std::strncmp(a, b, N) == 0;
}

// Whether an element read into `stored` already holds every field WriteDeviceAttributes
// would write for `r`.
bool SameStoredFields(const CDeviceRecord& stored, const CDeviceRecord& r)
{
    return stored.ID == r.ID && stored.bIp == r.bIp && stored.Port == r.Port && stored.TotalChannel == r.TotalChannel
        && stored.DigitChannel == r.DigitChannel && stored.AlarmChannel == r.AlarmChannel
        && stored.DevFac == r.DevFac && stored.DevType == r.DevType && stored.OrgID == r.OrgID
        && stored.Status.load() == r.Status.load() && stored.FirstPlay == r.FirstPlay && stored.NetMode == r.NetMode
        && SameText(stored.MAC, r.MAC) && SameText(stored.DevName, r.DevName) && SameText(stored.Adress, r.Adress)
        && SameText(stored.UserName, r.UserName) && SameText(stored.PassWord, r.PassWord);
}

// Whether an attribute text is what a field of `size` bytes holds (its bytes up to the first
// NUL or the field's end).
bool SameFieldText(const char* text, const char* field, size_t size)
{
    const size_t n = strnlen(field, size);
    return std::strncmp(text, field, n) == 0 && text[n] == 0;
}

// A number as tinyxml2 writes it ("%d" for a signed, "%u" for an unsigned value).
const char* DecimalText(long long value, char (&buf)[24])
{
    char* p = buf + sizeof buf - 1;
    *p = 0;
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    return p;
}

// Whether a name is the given literal, compared in place (no library call: it runs for every
// attribute of tens of thousands of elements).
template <size_t N>
inline bool IsName(const char* name, const char (&literal)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (name[i] != literal[i])
            return false;
    }
    return true;
}

// Steps over the literal's characters at p; false (p left anywhere) at the first that differs.
// Byte by byte, never reading past a differing byte (the text may end at any of them).
template <size_t N>
inline bool SkipLiteral(const char*& p, const char (&literal)[N])
{
#pragma GCC unroll 16
    for (size_t i = 0; i + 1 < N; ++i) {
        if (p[i] != literal[i])
            return false;
    }
    p += N - 1;
    return true;
}

// One to nine plain digits closed by a double quote, stepped over.
inline bool SkipQuotedDigits(const char*& p, int& value)
{
    int v = 0;
    const char* const start = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (p - start == 9)
            return false;
        v = v * 10 + (*p - '0');
    }
    if (p == start || *p != '"')
        return false;
    ++p;
    value = v;
    return true;
}

// A Video element read straight from the text its parse left in place, when that text is the
// store's own form: `<Video ID="d" ChannelNo="d" OrgID="d"/>` (or ">" for an element with
// content), each number one to nine plain digits. name is the element's name as just read
// ("Video", ended by the NUL tinyxml2 writes over the white space after it).
//
// tinyxml2 parses in place: the name of an element that came from the parse (it has a line
// number; an element made later has none and its name lies elsewhere) points into the
// document's text, and the attributes follow it there as the file wrote them. A value, once
// read through tinyxml2, ends in a NUL written over its closing quote, so the pattern only
// matches values nobody has read since the parse; Video elements are only ever added or
// removed, never changed in place, so the text is what the element holds. The scan stops at
// the first character that differs, at the latest at the NUL that ends the text. False: the
// element is read through tinyxml2 (ReadVideo), which gives the same numbers for this form.
inline __attribute__((always_inline)) bool ReadVideoText(const XMLElement* e, const char* name,
                                                         VideoChannelEntry& out)
{
    // Without attributes the text after the name is content, not attributes.
    if (e->GetLineNum() <= 0 || e->FirstAttribute() == nullptr)
        return false;
    const char* p = name + sizeof "Video";
    VideoChannelEntry v;
    // The parse has read each attribute's name (to refuse a repeated one): a NUL stands over its '='.
    if (!SkipLiteral(p, "ID\0\"") || !SkipQuotedDigits(p, v.ID) || !SkipLiteral(p, " ChannelNo\0\"")
        || !SkipQuotedDigits(p, v.ChannelNo) || !SkipLiteral(p, " OrgID\0\"") || !SkipQuotedDigits(p, v.OrgID))
        return false;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    if (*p != '/' && *p != '>')
        return false;   // another attribute follows
    out = v;
    return true;
}

bool IsOrg(const XMLElement* e)
{
    return e && std::strcmp(e->Name(), "Org") == 0;
}

} // namespace

XMLDeviceInfo::XMLDeviceInfo() = default;

XMLDeviceInfo::~XMLDeviceInfo()
{
    Stop();
    delete m_doc;
}

// ---------------------------------------------------------------- document and saver

void XMLDeviceInfo::EnsureDocument()
{
    if (!m_doc)
        m_doc = new StoreXmlDocument();   // its parse tells where it stopped
    if (!m_doc->FirstChild()) {
        m_doc->InsertEndChild(m_doc->NewDeclaration(kDeclUpper));
        m_doc->InsertEndChild(m_doc->NewElement("GlobalID"));
    }
}

XMLElement* XMLDeviceInfo::DeviceContainer(bool create)
{
    if (!m_doc)
        return nullptr;
    XMLElement* c = m_doc->FirstChildElement("DeviceInfo");
    if (!c && create)
        c = m_doc->InsertEndChild(m_doc->NewElement("DeviceInfo"))->ToElement();
    return c;
}

XMLElement* XMLDeviceInfo::OrgContainer(bool create)
{
    if (!m_doc)
        return nullptr;
    XMLElement* c = m_doc->FirstChildElement("OrgInfo");
    if (!c && create)
        c = m_doc->InsertEndChild(m_doc->NewElement("OrgInfo"))->ToElement();
    return c;
}

XMLElement* XMLDeviceInfo::VideoContainer(bool create)
{
    if (!m_doc)
        return nullptr;
    XMLElement* c = m_doc->FirstChildElement("VideoChannelInfo");
    if (!c && create)
        c = m_doc->InsertEndChild(m_doc->NewElement("VideoChannelInfo"))->ToElement();
    return c;
}

int XMLDeviceInfo::Load(const char* path)
{
    qCDebug(lcDebugOutput, "------loadFile %s------", path ? path : "(null)");
    if (!path || std::strlen(path) > static_cast<size_t>(kMaxPathBytes))
        return -101;

    QMutexLocker lock(&m_docMutex);
    std::memset(m_path, 0, sizeof(m_path));
    std::memcpy(m_path, path, std::strlen(path));
    if (!m_doc)
        m_doc = new StoreXmlDocument();   // its parse tells where it stopped
    m_doc->Clear();
    m_deviceCursor = nullptr;
    m_videoCursor = nullptr;
    m_missingAtLoad = false;

    const QString file = QString::fromUtf8(path);
    tinyxml2::XMLError err = LoadWholeXmlFile(*m_doc, path);
    if (err != tinyxml2::XML_SUCCESS) {
        m_doc->Clear();
        std::fprintf(stderr, "------loadFile %s error %d------\n", path, -102);
        if (QFileInfo::exists(file) && err != tinyxml2::XML_ERROR_FILE_NOT_FOUND) {
            // The file is there but cannot be trusted: keep it for the operator and never
            // write the (now empty) document over it.
            const QString aside = file + ".bad-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss-zzz");
            if (QFile::rename(file, aside)) {
                m_keptAside = aside;
                m_lastError = QString("%1 could not be read and was kept as %2").arg(file, aside);
            } else {
                m_pathProtected = true;
                m_lastError = QString("%1 could not be read and could not be moved aside; it will not be written")
                                  .arg(file);
            }
            std::fprintf(stderr, "------%s------\n", m_lastError.toUtf8().constData());
        } else {
            m_lastError = QString("%1 is missing").arg(file);
            m_missingAtLoad = true;
        }
        return -102;
    }
    m_pathProtected = false;
    m_idCounter = 1;
    RaiseCounterAboveIds();

    // Devices of cloud accounts are imported again after every cloud login; drop what an
    // earlier run left behind before anyone reads the tree. Cloud organizations are known by
    // their type, never by name: an operator's organization named alike stays.
    // Only a document that differs from its file is written back.
    bool dropped = false;
    OrgRecord root;
    if (FirstOrg(root) == 0) {
        QList<OrgRecord> all;
        GetChildOrgs(root.ID, all, true);
        for (const OrgRecord& org : all) {
            if (IsCloudOrgType(org.OrgType) && FindOrgNode(org.ID) != nullptr) {
                RemoveOrgNode(org.ID, true);
                dropped = true;
            }
        }
    }
    m_changed = dropped;
    return 0;
}

int XMLDeviceInfo::Save()
{
    QMutexLocker lock(&m_docMutex);
    return SaveLocked();
}

int XMLDeviceInfo::SaveLocked()
{
    if (!m_path[0] || !m_doc)
        return -101;
    if (m_pathProtected)
        return -102;
    tinyxml2::XMLPrinter printer;
    m_doc->Print(&printer);
    QSaveFile out(QString::fromUtf8(m_path));
    QString why;
    const qint64 size = printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0;
    if (!out.open(QIODevice::WriteOnly) || !WriteAndCommit(out, printer.CStr(), size, &why)) {
        // The old file stays; the changes stay pending for the next try, and the reason is
        // kept for the program to show.
        if (why.isEmpty())
            why = QString("%1 could not be written (%2)").arg(QString::fromUtf8(m_path), out.errorString());
        if (why != m_lastError)
            std::fprintf(stderr, "------%s------\n", why.toUtf8().constData());
        m_lastError = why;
        ++m_failedSaves;
        return -102;
    }
    m_failedSaves = 0;
    m_failureReported = false;
    m_changed = false;
    m_saveSoon = false;
    return 0;
}

void XMLDeviceInfo::RequestSave()
{
    m_saveSoon = true;
    MarkChanged();
    QMutexLocker l(&m_wakeMutex);
    m_wakeRequested = true;
    m_wake.wakeAll();
}

void XMLDeviceInfo::Start(QThread::Priority priority)
{
    {
        QMutexLocker l(&m_runMutex);
        m_saverPriority = priority;
        m_saverArmed = true;
    }
    // An unchanged document needs no saver yet: its thread starts with the first change
    // (MarkChanged), which spares the load a thread start.
    if (m_changed)
        StartSaverIfArmed();
}

void XMLDeviceInfo::MarkChanged()
{
    m_changed = true;
    StartSaverIfArmed();
}

void XMLDeviceInfo::StartSaverIfArmed()
{
    if (!m_saverArmed.load() || m_saverStarted.load())
        return;
    QMutexLocker l(&m_runMutex);
    if (m_saverArmed && !m_saverStarted) {
        m_saverStarted = true;
        m_stop = false;
        start(m_saverPriority);
    }
}

bool XMLDeviceInfo::IsSaverRunning() const
{
    return m_saverStarted.load() && isRunning();
}

int XMLDeviceInfo::Stop()
{
    {
        // No change after this starts the saver again; one started before is stopped below.
        QMutexLocker l(&m_runMutex);
        m_saverArmed = false;
        m_stop = true;
    }
    {
        QMutexLocker l(&m_wakeMutex);
        m_wakeRequested = true;
        m_wake.wakeAll();
    }
    wait();
    QMutexLocker l(&m_runMutex);
    m_saverStarted = false;
    return 0;
}

void XMLDeviceInfo::SetTickTiming(int tickMs, int ticksPerSave)
{
    m_tickMs = std::max(1, tickMs);
    m_ticksPerSave = std::max(1, ticksPerSave);
}

bool XMLDeviceInfo::Tick()
{
    if (!m_changed)
        return false;
    if (m_saveSoon) {
        m_tickCount = 0;
        Save();   // a failure keeps both flags: retried at the next tick
        return false;
    }
    if (++m_tickCount >= m_ticksPerSave) {
        m_tickCount = 0;
        return Save() == 0;
    }
    return false;
}

void XMLDeviceInfo::run()
{
    GuardThreadStack();
    while (!m_stop) {
        if (Tick())
            continue;
        QMutexLocker l(&m_wakeMutex);
        if (!m_wakeRequested && !m_stop)
            m_wake.wait(&m_wakeMutex, static_cast<unsigned long>(m_tickMs));
        m_wakeRequested = false;
    }
}

void XMLDeviceInfo::RaiseCounterAboveIds()
{
    // The next id must lie above every id in the file, whatever GlobalID says.
    int maxId = 0;
    if (XMLElement* devs = DeviceContainer(false)) {
        for (XMLElement* e = devs->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
            int id = 0;
            if (ReadNumber(e, "ID", id))
                maxId = std::max(maxId, id);
        }
    }
    if (XMLElement* orgs = OrgContainer(false)) {
        // every Org element at any depth
        XMLElement* e = orgs->FirstChildElement("Org");
        while (e) {
            int id = 0;
            if (ReadNumber(e, "ID", id))
                maxId = std::max(maxId, id);
            if (XMLElement* c = e->FirstChildElement("Org")) {
                e = c;
                continue;
            }
            while (e && e != orgs) {
                if (XMLElement* s = e->NextSiblingElement("Org")) {
                    e = s;
                    break;
                }
                XMLNode* p = e->Parent();
                e = (p && p != orgs) ? p->ToElement() : nullptr;
            }
        }
    }
    if (maxId == INT_MAX)
        m_idCounter = 0;   // the highest id is in use: none is left to hand out
    else if (m_idCounter.load() > 0 && m_idCounter.load() <= maxId)
        m_idCounter = maxId + 1;
}

int XMLDeviceInfo::TakeIdLocked()
{
    const int id = m_idCounter.load();
    if (id <= 0) {
        m_lastError = QStringLiteral("No device or organization id is left in data.xml; nothing was added");
        return 0;
    }
    m_idCounter = id == INT_MAX ? 0 : id + 1;
    return id;
}

void XMLDeviceInfo::WriteGlobalIdLocked()
{
    // GlobalID is the next id to hand out; when none is left it stays at the highest one, which
    // the load then finds in use.
    const int next = m_idCounter.load();
    SetGlobalId(next > 0 ? next : INT_MAX);
}

int XMLDeviceInfo::ReadGlobalId(int& id)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* g = m_doc ? m_doc->FirstChildElement("GlobalID") : nullptr;
    if (!g)
        return -1;
    int v = 0;
    if (!ReadNumber(g, "ID", v))
        return -401;
    m_idCounter = std::max(v, 1);   // a GlobalID below 1 (wrapped by an older run): the ids decide
    RaiseCounterAboveIds();
    id = m_idCounter.load();
    return 0;
}

void XMLDeviceInfo::SetGlobalId(int value)
{
    QMutexLocker lock(&m_docMutex);
    EnsureDocument();
    XMLElement* g = m_doc->FirstChildElement("GlobalID");
    if (!g)
        g = m_doc->InsertEndChild(m_doc->NewElement("GlobalID"))->ToElement();
    g->SetAttribute("ID", value);
}

int XMLDeviceInfo::CreateDefaultFile(const QString& organizationFolder)
{
    XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration(kDeclLower));
    XMLElement* g = doc.NewElement("GlobalID");
    g->SetAttribute("ID", "1");
    doc.InsertEndChild(g);
    XMLElement* orgInfo = doc.NewElement("OrgInfo");
    doc.InsertEndChild(orgInfo);
    XMLElement* root = doc.NewElement("Org");
    root->SetAttribute("ID", "0");
    root->SetAttribute("OrgName", StoreTranslate("DeviceGroud").toUtf8().constData());
    root->SetAttribute("OrgID", "0");
    root->SetAttribute("OrgType", "0");
    orgInfo->InsertEndChild(root);
    doc.InsertEndChild(doc.NewElement("DeviceInfo"));

    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    const QString file = organizationFolder + "/data.xml";
    if (QFileInfo::exists(file)) {
        // Devices of an earlier installation are kept, not replaced by the defaults.
        const QString aside = file + ".old-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss-zzz");
        if (!QFile::rename(file, aside))
            return -102;
        std::fprintf(stderr, "------data.xml kept as %s------\n", aside.toUtf8().constData());
    }
    QSaveFile out(file);
    const qint64 size = printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0;
    if (!out.open(QIODevice::WriteOnly) || !WriteAndCommit(out, printer.CStr(), size))
        return -102;
    qCDebug(lcDebugOutput, "------creatFile data.xml ID:0 ORGNAME:DeviceGroud ORGID:0 ORGTYPE:0------");
    return 0;
}

bool XMLDeviceInfo::EnsureRootOrg()
{
    QMutexLocker lock(&m_docMutex);
    EnsureDocument();
    XMLElement* orgs = OrgContainer(true);
    if (orgs->FirstChildElement("Org"))
        return false;
    XMLElement* root = m_doc->NewElement("Org");
    root->SetAttribute("ID", "0");
    root->SetAttribute("OrgName", StoreTranslate("DeviceGroud").toUtf8().constData());
    root->SetAttribute("OrgID", "0");
    root->SetAttribute("OrgType", "0");
    orgs->InsertFirstChild(root);
    if (!DeviceContainer(false))
        DeviceContainer(true);
    MarkChanged();
    return true;
}

int XMLDeviceInfo::FailedSaveCount() const
{
    QMutexLocker lock(&m_docMutex);
    return m_failedSaves;
}

bool XMLDeviceInfo::TakeUnreportedFailure(QString* why)
{
    QMutexLocker lock(&m_docMutex);
    if (m_failedSaves == 0 || m_failureReported)
        return false;
    m_failureReported = true;
    if (why)
        *why = m_lastError;
    return true;
}

QString XMLDeviceInfo::KeptAsidePath() const
{
    QMutexLocker lock(&m_docMutex);
    return m_keptAside;
}

QString XMLDeviceInfo::LastError() const
{
    QMutexLocker lock(&m_docMutex);
    return m_lastError;
}

// ---------------------------------------------------------------- device elements

namespace {
// A device element's attributes, in the order WriteDeviceAttributes writes them.
const char* const kDeviceAttributes[] = {"ID",       "bIp",          "MAC",          "DevName",      "Adress",
                                         "Port",     "UserName",     "PassWord",     "TotalChannel", "DigitChannel",
                                         "AlarmChannel", "DevFac",   "DevType",      "OrgID",        "Status",
                                         "FirstPlay", "NetMode"};
}  // namespace

void XMLDeviceInfo::RewriteDeviceAttributes(XMLElement* e, const CDeviceRecord& r)
{
    // The element comes out as WriteDeviceAttributes leaves it, but an attribute that already
    // holds the very text it would write is not made again (closing the store rewrites every
    // device that a login changed, mostly in one or two values).
    const char* v[std::size(kDeviceAttributes)];
    AttributeValues(e, kDeviceAttributes, v);
    char buf[24];
    auto number = [&](size_t i, long long value) {
        const char* text = DecimalText(value, buf);
        if (!v[i] || std::strcmp(v[i], text) != 0)
            e->SetAttribute(kDeviceAttributes[i], text);
    };
    auto text = [&](size_t i, const char* field, size_t size) {
        if (!v[i] || !SameFieldText(v[i], field, size))
            e->SetAttribute(kDeviceAttributes[i], FieldText(field, size).c_str());
    };
    number(0, static_cast<unsigned>(r.ID));
    number(1, r.bIp);
    text(2, r.MAC, sizeof r.MAC);
    text(3, r.DevName, sizeof r.DevName);
    text(4, r.Adress, sizeof r.Adress);
    number(5, static_cast<unsigned>(r.Port));
    text(6, r.UserName, sizeof r.UserName);
    text(7, r.PassWord, sizeof r.PassWord);
    number(8, r.TotalChannel);
    number(9, r.DigitChannel);
    number(10, r.AlarmChannel);
    number(11, r.DevFac);
    number(12, r.DevType);
    number(13, static_cast<unsigned>(r.OrgID));
    number(14, r.Status.load());
    number(15, r.FirstPlay ? 1 : 0);
    number(16, r.NetMode);
}

void XMLDeviceInfo::WriteDeviceAttributes(XMLElement* e, const CDeviceRecord& r)
{
    e->SetAttribute("ID", static_cast<unsigned>(r.ID));
    e->SetAttribute("bIp", r.bIp);
    SetText(e, "MAC", r.MAC);
    SetText(e, "DevName", r.DevName);
    SetText(e, "Adress", r.Adress);
    e->SetAttribute("Port", static_cast<unsigned>(r.Port));
    SetText(e, "UserName", r.UserName);
    SetText(e, "PassWord", r.PassWord);
    e->SetAttribute("TotalChannel", r.TotalChannel);
    e->SetAttribute("DigitChannel", r.DigitChannel);
    e->SetAttribute("AlarmChannel", r.AlarmChannel);
    e->SetAttribute("DevFac", r.DevFac);
    e->SetAttribute("DevType", r.DevType);
    e->SetAttribute("OrgID", static_cast<unsigned>(r.OrgID));
    e->SetAttribute("Status", r.Status);
    e->SetAttribute("FirstPlay", r.FirstPlay ? 1 : 0);
    e->SetAttribute("NetMode", r.NetMode);
}

int XMLDeviceInfo::ReadDevice(const XMLElement* e, CDeviceRecord& r, std::string* refused)
{
    r.Clear();
    const char* v[std::size(kDeviceAttributes)];
    AttributeValues(e, kDeviceAttributes, v);
    int firstPlay = 0;
    int32_t status = 0;
    if (!ParseNumber(v[0], r.ID) || !ParseNumber(v[1], r.bIp) || !ParseNumber(v[5], r.Port)
        || !ParseNumber(v[8], r.TotalChannel) || !ParseNumber(v[9], r.DigitChannel)
        || !ParseNumber(v[10], r.AlarmChannel) || !ParseNumber(v[11], r.DevFac) || !ParseNumber(v[12], r.DevType)
        || !ParseNumber(v[13], r.OrgID) || !ParseNumber(v[14], status) || !ParseNumber(v[15], firstPlay)
        || !ParseNumber(v[16], r.NetMode))
        return -401;
    r.Status = status;
    r.FirstPlay = firstPlay != 0;
    // A hand-edited or hostile count would have every page build that many items.
    const std::string bad = r.RefuseImpossibleCounts();
    if (refused)
        *refused = bad;
    CopyText(v[2], r.MAC, sizeof(r.MAC));
    CopyText(v[3], r.DevName, sizeof(r.DevName));
    CopyText(v[4], r.Adress, sizeof(r.Adress));
    CopyText(v[6], r.UserName, sizeof(r.UserName));
    CopyText(v[7], r.PassWord, sizeof(r.PassWord));
    return 0;
}

XMLElement* XMLDeviceInfo::AddDeviceNode(CDeviceRecord& record)
{
    QMutexLocker lock(&m_docMutex);
    if (record.ID == 0) {
        const int id = TakeIdLocked();
        if (id == 0)
            return nullptr;
        record.ID = id;
    } else if (record.ID > 0 && m_idCounter.load() > 0 && record.ID >= m_idCounter.load()) {
        m_idCounter = record.ID == INT_MAX ? 0 : record.ID + 1;
    }
    EnsureDocument();
    XMLElement* e = m_doc->NewElement("Device");
    WriteDeviceAttributes(e, record);
    DeviceContainer(true)->InsertEndChild(e);
    WriteGlobalIdLocked();
    MarkChanged();
    return e;
}

XMLElement* XMLDeviceInfo::UpdateDeviceNode(int id, const CDeviceRecord& record)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* e = FindDeviceNode(id);
    if (!e)
        return nullptr;
    WriteDeviceAttributes(e, record);
    MarkChanged();
    return e;
}

int XMLDeviceInfo::UpdateDeviceNodes(const std::map<int, CDeviceRecord*>& records)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* devs = DeviceContainer(false);
    if (!devs)
        return 0;
    // as UpdateDeviceNode: the first readable element with the id is the device's
    std::set<int> done;
    int written = 0;
    CDeviceRecord tmp;
    for (XMLElement* e = devs->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
        int id = 0;
        if (!ReadNumber(e, "ID", id) || done.count(id))
            continue;
        const auto it = records.find(id);
        if (it == records.end() || !it->second || ReadDevice(e, tmp) != 0)
            continue;
        done.insert(id);
        // An element that already holds the record is left as it is: closing after a session
        // that changed nothing rewrites nothing.
        if (SameStoredFields(tmp, *it->second))
            continue;
        RewriteDeviceAttributes(e, *it->second);
        ++written;
    }
    if (written > 0)
        MarkChanged();
    return written;
}

XMLElement* XMLDeviceInfo::ModifyDeviceNode(int id, const CDeviceRecord& record, int* saveResult)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* e = UpdateDeviceNode(id, record);
    if (!e) {
        if (saveResult)
            *saveResult = -1;
        return nullptr;
    }
    int r = SaveLocked();
    if (saveResult)
        *saveResult = r;
    return e;
}

void XMLDeviceInfo::ForgetCursorsAt(XMLElement* e)
{
    if (m_deviceCursor == e)
        m_deviceCursor = e->NextSiblingElement("Device");
    if (m_videoCursor == e)
        m_videoCursor = e->NextSiblingElement("Video");
}

int XMLDeviceInfo::RemoveDeviceNode(int id)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* e = FindDeviceNode(id);
    if (!e)
        return -1;   // a failed removal leaves a pending change pending
    ForgetCursorsAt(e);
    e->Parent()->DeleteChild(e);
    MarkChanged();
    return 0;
}

int XMLDeviceInfo::RemoveOrgDeviceNodes(int orgId)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* devs = DeviceContainer(false);
    if (!devs)
        return 0;
    XMLElement* e = devs->FirstChildElement("Device");
    while (e) {
        XMLElement* next = e->NextSiblingElement("Device");
        int devOrg = 0;
        const bool hasOrg = ReadNumber(e, "OrgID", devOrg);
        const char* addr = e->Attribute("Adress");
        qCDebug(lcDebugOutput,
                "----DealXmlDeviceNodebyOrgID OrgID %d IP:%s dwOrgID:%d(if OrgID!=dwOrgID then not delete)----",
                     orgId, addr ? addr : "", devOrg);
        if (hasOrg && devOrg == orgId) {
            qCDebug(lcDebugOutput, "----DealXmlDeviceNodebyOrgID RemoveChild----");
            ForgetCursorsAt(e);
            devs->DeleteChild(e);
            MarkChanged();
        }
        e = next;
    }
    return 0;
}

XMLElement* XMLDeviceInfo::FindDeviceNode(int id)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* devs = DeviceContainer(false);
    if (!devs)
        return nullptr;
    CDeviceRecord tmp;
    for (XMLElement* e = devs->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
        int v = 0;
        if (ReadNumber(e, "ID", v) && v == id && ReadDevice(e, tmp) == 0)
            return e;
    }
    return nullptr;
}

bool XMLDeviceInfo::HasAddressPort(const char* address, int port)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* devs = DeviceContainer(false);
    if (!devs || !address)
        return false;
    CDeviceRecord tmp;
    for (XMLElement* e = devs->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
        if (ReadDevice(e, tmp) == 0 && tmp.Port == port
            && std::strncmp(tmp.Adress, address, sizeof(tmp.Adress)) == 0)
            return true;
    }
    return false;
}

bool XMLDeviceInfo::HasMac(const char* mac)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* devs = DeviceContainer(false);
    if (!devs || !mac)
        return false;
    CDeviceRecord tmp;
    for (XMLElement* e = devs->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
        if (ReadDevice(e, tmp) == 0 && std::strncmp(tmp.MAC, mac, sizeof(tmp.MAC)) == 0)
            return true;
    }
    return false;
}

int XMLDeviceInfo::ReadFromCursor(XMLElement* start, CDeviceRecord& out)
{
    for (XMLElement* e = start; e; e = e->NextSiblingElement("Device")) {
        if (ReadDevice(e, out) == 0) {
            m_deviceCursor = e->NextSiblingElement("Device");
            return 0;
        }
        // an element without its required attributes is skipped, never half-read
    }
    m_deviceCursor = nullptr;
    out.Clear();
    return -1;
}

int XMLDeviceInfo::FirstDevice(CDeviceRecord& out)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* devs = DeviceContainer(false);
    return ReadFromCursor(devs ? devs->FirstChildElement("Device") : nullptr, out);
}

int XMLDeviceInfo::NextDevice(CDeviceRecord& out)
{
    QMutexLocker lock(&m_docMutex);
    return ReadFromCursor(m_deviceCursor, out);
}

// ---------------------------------------------------------------- organization elements

int XMLDeviceInfo::ReadOrg(const XMLElement* e, OrgRecord& r)
{
    r = OrgRecord();
    if (!ReadNumber(e, "ID", r.ID) || !ReadNumber(e, "OrgID", r.OrgID))
        return -401;
    ReadText(e, "OrgName", r.OrgName, sizeof(r.OrgName));
    if (!ReadNumber(e, "OrgType", r.OrgType))
        r.OrgType = 0;
    return 0;
}

void XMLDeviceInfo::WriteOrgAttributes(XMLElement* e, const OrgRecord& r)
{
    e->SetAttribute("ID", static_cast<unsigned>(r.ID));
    e->SetAttribute("OrgID", static_cast<unsigned>(r.OrgID));
    SetText(e, "OrgName", r.OrgName);
    e->SetAttribute("OrgType", r.OrgType);
}

XMLElement* XMLDeviceInfo::FindOrgIn(XMLElement* parent, int id)
{
    for (XMLElement* c = parent->FirstChildElement("Org"); c; c = c->NextSiblingElement("Org")) {
        int cid = 0, cparent = 0;
        if (!ReadNumber(c, "ID", cid) || !ReadNumber(c, "OrgID", cparent))
            continue;
        if (cid == id)
            return c;
        if (XMLElement* r = FindOrgIn(c, id))
            return r;
    }
    return nullptr;
}

XMLElement* XMLDeviceInfo::FindOrgNode(int id)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* orgs = OrgContainer(false);
    return orgs ? FindOrgIn(orgs, id) : nullptr;
}

XMLElement* XMLDeviceInfo::AddOrgNode(OrgRecord& org)
{
    QMutexLocker lock(&m_docMutex);
    if (org.ID == 0) {
        const int id = TakeIdLocked();
        if (id == 0)
            return nullptr;
        org.ID = id;
    } else if (org.ID > 0 && m_idCounter.load() > 0 && org.ID >= m_idCounter.load()) {
        m_idCounter = org.ID == INT_MAX ? 0 : org.ID + 1;
    }
    EnsureDocument();
    XMLElement* container = OrgContainer(true);
    XMLElement* parent = FindOrgIn(container, org.OrgID);
    XMLElement* e = m_doc->NewElement("Org");
    WriteOrgAttributes(e, org);
    (parent ? parent : container)->InsertEndChild(e);
    WriteGlobalIdLocked();
    MarkChanged();
    return e;
}

XMLElement* XMLDeviceInfo::ModifyOrgNode(const OrgRecord& org)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* e = FindOrgNode(org.ID);
    if (!e)
        return nullptr;
    int oldParent = 0;
    ReadNumber(e, "OrgID", oldParent);
    if (oldParent != org.OrgID) {
        if (org.OrgID == org.ID)
            return nullptr;
        XMLElement* newParent = FindOrgNode(org.OrgID);
        if (!newParent)
            return nullptr;
        for (const XMLNode* p = newParent; p; p = p->Parent()) {
            if (p == e)
                return nullptr;   // would hang the organization below itself
        }
        newParent->InsertEndChild(e);
    }
    WriteOrgAttributes(e, org);
    MarkChanged();
    return e;
}

void XMLDeviceInfo::CollectChildren(XMLElement* parent, QList<OrgRecord>& out, bool recursive)
{
    for (XMLElement* c = parent->FirstChildElement("Org"); c; c = c->NextSiblingElement("Org")) {
        OrgRecord r;
        if (ReadOrg(c, r) != 0)
            continue;
        out.append(r);
        if (recursive)
            CollectChildren(c, out, true);
    }
}

int XMLDeviceInfo::GetChildOrgs(int id, QList<OrgRecord>& out, bool recursive)
{
    QMutexLocker lock(&m_docMutex);
    if (XMLElement* e = FindOrgNode(id))
        CollectChildren(e, out, recursive);
    return 0;
}

int XMLDeviceInfo::RemoveOrgNode(int id, bool deleteSelf)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* orgs = OrgContainer(false);
    if (!orgs)
        return 0;
    QList<OrgRecord> descendants;
    GetChildOrgs(id, descendants, true);
    if (XMLElement* e = FindOrgIn(orgs, id)) {
        qCDebug(lcDebugOutput, "----DealXmlORGNode OrgID %d  FindXmlOrgNode true bDeleteCurrent:%d----", id,
                     deleteSelf ? 1 : 0);
        if (deleteSelf) {
            e->Parent()->DeleteChild(e);
        } else {
            while (XMLElement* c = e->FirstChildElement("Org"))
                e->DeleteChild(c);
        }
    }
    RemoveOrgDeviceNodes(id);
    for (const OrgRecord& d : descendants)
        RemoveOrgDeviceNodes(d.ID);
    MarkChanged();
    return 0;
}

int XMLDeviceInfo::FindOrgNameIn(XMLElement* parent, const char* name)
{
    for (XMLElement* c = parent->FirstChildElement("Org"); c; c = c->NextSiblingElement("Org")) {
        OrgRecord r;
        if (ReadOrg(c, r) != 0)
            continue;
        if (std::strncmp(r.OrgName, name, sizeof(r.OrgName)) == 0)
            return r.ID;
        int id = FindOrgNameIn(c, name);
        if (id != -1)
            return id;
    }
    return -1;
}

int XMLDeviceInfo::FindOrgIdByName(const char* name)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* orgs = OrgContainer(false);
    if (!orgs || !name)
        return -1;
    return FindOrgNameIn(orgs, name);
}

int XMLDeviceInfo::FirstOrg(OrgRecord& out)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* orgs = OrgContainer(false);
    XMLElement* e = orgs ? orgs->FirstChildElement("Org") : nullptr;
    if (!e)
        return -1;
    return ReadOrg(e, out) == 0 ? 0 : -1;
}

void XMLDeviceInfo::CollectTree(XMLElement* parent, int parentIndex, std::vector<OrgTreeEntry>& out)
{
    for (XMLElement* c = parent->FirstChildElement("Org"); c; c = c->NextSiblingElement("Org")) {
        OrgTreeEntry entry;
        entry.parent = parentIndex;
        if (ReadOrg(c, entry.org) != 0)
            continue;   // left out with its subtree
        out.push_back(entry);
        CollectTree(c, static_cast<int>(out.size()) - 1, out);
    }
}

int XMLDeviceInfo::ReadOrgTree(std::vector<OrgTreeEntry>& out)
{
    QMutexLocker lock(&m_docMutex);
    out.clear();
    XMLElement* orgs = OrgContainer(false);
    XMLElement* root = orgs ? orgs->FirstChildElement("Org") : nullptr;
    OrgTreeEntry entry;
    if (!root || ReadOrg(root, entry.org) != 0)
        return -1;
    out.push_back(entry);
    CollectTree(root, 0, out);
    return 0;
}

// ---------------------------------------------------------------- video elements

int XMLDeviceInfo::ReadVideo(const XMLElement* e, VideoChannelEntry& r)
{
    // As the file is written: these three attributes in this order and nothing else. Read
    // directly; tens of thousands of elements take this path at every login.
    const tinyxml2::XMLAttribute* a = e->FirstAttribute();
    const tinyxml2::XMLAttribute* b = a ? a->Next() : nullptr;
    const tinyxml2::XMLAttribute* c = b ? b->Next() : nullptr;
    if (c && !c->Next() && IsName(a->Name(), "ID") && IsName(b->Name(), "ChannelNo") && IsName(c->Name(), "OrgID")) {
        return ParseNumber(a->Value(), r.ID) && ParseNumber(b->Value(), r.ChannelNo)
                       && ParseNumber(c->Value(), r.OrgID)
                   ? 0
                   : -401;
    }
    static const char* const kNames[] = {"ID", "ChannelNo", "OrgID"};
    const char* v[std::size(kNames)];
    AttributeValues(e, kNames, v);
    if (!ParseNumber(v[0], r.ID) || !ParseNumber(v[1], r.ChannelNo) || !ParseNumber(v[2], r.OrgID))
        return -401;
    return 0;
}

int XMLDeviceInfo::ReadVideoFromCursor(XMLElement* start, VideoChannelEntry& out)
{
    for (XMLElement* e = start; e; e = e->NextSiblingElement("Video")) {
        if (ReadVideo(e, out) == 0) {
            m_videoCursor = e->NextSiblingElement("Video");
            return 0;
        }
    }
    m_videoCursor = nullptr;
    return -1;
}

int XMLDeviceInfo::FirstVideo(VideoChannelEntry& out)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* c = VideoContainer(false);
    return ReadVideoFromCursor(c ? c->FirstChildElement("Video") : nullptr, out);
}

int XMLDeviceInfo::NextVideo(VideoChannelEntry& out)
{
    QMutexLocker lock(&m_docMutex);
    return ReadVideoFromCursor(m_videoCursor, out);
}

void XMLDeviceInfo::ReadVideoList(const XMLElement* container, std::vector<VideoChannelEntry>& out)
{
    VideoChannelEntry v;
    // Siblings are taken without a name filter and tested here: the container holds little
    // else, and the generic filter costs more than the read of the three values. The walk runs
    // over memory the parse left megabytes behind: the node after next is asked for while this
    // one is read, so its memory is on the way when the walk gets there.
    const XMLNode* next = container->FirstChild();
    const XMLNode* later = next ? next->NextSibling() : nullptr;
    for (const XMLNode* n; (n = next) != nullptr;) {
        next = later;
        if (next) {
            later = next->NextSibling();
            if (later) {
                __builtin_prefetch(later);
                __builtin_prefetch(reinterpret_cast<const char*>(later) + 64);
            }
        }
        const XMLElement* e = n->ToElement();
        if (e == nullptr)
            continue;
        const char* name = e->Name();
        if (IsName(name, "Video") && (ReadVideoText(e, name, v) || ReadVideo(e, v) == 0))
            out.push_back(v);
    }
}

namespace {

// Processors this process may run on (its affinity), at least 1.
int ProcessorsToRunOn()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

// The children of the channel list not yet taken, [front, back], shared by two threads that
// take them in runs from either end, one forward, one backward, until the ends meet. Each run
// is walked without the lock (only its own thread moves an end, and no link changes while the
// list is read); under the lock it is only cut where it reaches the other end.
class ChildRuns
{
public:
    explicit ChildRuns(const XMLElement* container)
        : m_front(container->FirstChild()), m_back(container->LastChild())
    {
    }
    // Up to max children from the front (forward) or the back (backward), in the order taken.
    size_t Take(bool forward, const XMLNode** run, size_t max)
    {
        const XMLNode* start = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            start = forward ? m_front : m_back;
        }
        size_t n = 0;
        for (const XMLNode* x = start; x && n < max; x = forward ? x->NextSibling() : x->PreviousSibling())
            run[n++] = x;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_front)
            return 0;   // the other end took the rest
        const XMLNode* other = forward ? m_back : m_front;
        for (size_t i = 0; i < n; ++i) {
            if (run[i] == other) {
                m_front = m_back = nullptr;   // the ends met: all taken
                return i + 1;
            }
        }
        if (n > 0) {
            const XMLNode* last = run[n - 1];
            (forward ? m_front : m_back) = forward ? last->NextSibling() : last->PreviousSibling();
        }
        return n;
    }

private:
    std::mutex m_mutex;
    const XMLNode* m_front;
    const XMLNode* m_back;
};

}  // namespace

void XMLDeviceInfo::ReadVideoRuns(void* runs, bool forward, std::vector<VideoChannelEntry>& out)
{
    constexpr size_t kRun = 128;
    const XMLNode* run[kRun];
    VideoChannelEntry v;
    for (size_t n; (n = static_cast<ChildRuns*>(runs)->Take(forward, run, kRun)) > 0;) {
        for (size_t i = 0; i < n; ++i) {
            const XMLElement* e = run[i]->ToElement();
            if (e == nullptr)
                continue;
            const char* name = e->Name();
            if (IsName(name, "Video") && (ReadVideoText(e, name, v) || ReadVideo(e, v) == 0))
                out.push_back(v);
        }
    }
}

void XMLDeviceInfo::ReadDeviceList(const XMLElement* container, void (*take)(void* context, CDeviceRecord* record),
                                   void* context)
{
    CDeviceRecord* rec = nullptr;
    for (const XMLElement* e = container->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
        if (!rec)
            rec = new CDeviceRecord;
        std::string refused;
        if (ReadDevice(e, *rec, &refused) == 0) {   // an element without its required attributes is skipped
            if (!refused.empty())
                std::fprintf(stderr, "data.xml: device %d: channel counts outside 0..%d are not taken (%s); they "
                                     "read as 0 until the device logs in\n",
                             static_cast<int>(rec->ID), static_cast<int>(kMaxDeviceChannels), refused.c_str());
            take(context, rec);
            rec = nullptr;
        }
    }
    delete rec;
}

int XMLDeviceInfo::ReadVideos(std::vector<VideoChannelEntry>& out)
{
    QMutexLocker lock(&m_docMutex);
    const size_t before = out.size();
    if (const XMLElement* c = VideoContainer(false))
        ReadVideoList(c, out);
    return static_cast<int>(out.size() - before);
}

void XMLDeviceInfo::ReadDevicesAndVideos(void (*takeDevice)(void* context, CDeviceRecord* record), void* context,
                                         std::vector<VideoChannelEntry>& videos)
{
    QMutexLocker lock(&m_docMutex);
    const XMLElement* deviceList = DeviceContainer(false);
    const XMLElement* videoList = VideoContainer(false);
    if (!videoList) {
        if (deviceList)
            ReadDeviceList(deviceList, takeDevice, context);
        return;
    }
    // With one processor to run on, a helper would only take turns with this thread: this one
    // reads it all, in one walk.
    if (ProcessorsToRunOn() < 2) {
        if (deviceList)
            ReadDeviceList(deviceList, takeDevice, context);
        ReadVideoList(videoList, videos);
        return;
    }
    // The channel list is most of the document. A helper thread reads it from the front while
    // this one reads the devices, then this one reads it from the back until the two meet.
    // They share no element, and this thread holds the document mutex for all of it until the
    // helper is done. Without a thread to be had, this one reads it all.
    ChildRuns runs(videoList);
    std::thread helper;
    try {
        helper = std::thread(&XMLDeviceInfo::ReadVideoRuns, &runs, true, std::ref(videos));
    } catch (const std::system_error&) {
    }
    if (deviceList)
        ReadDeviceList(deviceList, takeDevice, context);
    std::vector<VideoChannelEntry> fromBack;
    ReadVideoRuns(&runs, false, fromBack);
    if (helper.joinable())
        helper.join();
    videos.insert(videos.end(), fromBack.rbegin(), fromBack.rend());
}

XMLElement* XMLDeviceInfo::FindVideoNode(int deviceId, int orgId, int channel)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* c = VideoContainer(false);
    if (!c)
        return nullptr;
    for (XMLElement* e = c->FirstChildElement("Video"); e; e = e->NextSiblingElement("Video")) {
        VideoChannelEntry v;
        if (ReadVideo(e, v) == 0 && v.ID == deviceId && v.OrgID == orgId && v.ChannelNo == channel)
            return e;
    }
    return nullptr;
}

bool XMLDeviceInfo::HasVideo(int deviceId, int orgId, int channel)
{
    return FindVideoNode(deviceId, orgId, channel) != nullptr;
}

int XMLDeviceInfo::RemoveVideoNode(int deviceId, int orgId, int channel)
{
    QMutexLocker lock(&m_docMutex);
    XMLElement* e = FindVideoNode(deviceId, orgId, channel);
    if (!e)
        return -1;
    ForgetCursorsAt(e);
    e->Parent()->DeleteChild(e);
    MarkChanged();
    return 0;
}

XMLElement* XMLDeviceInfo::AddVideoNode(const VideoChannelEntry& entry, const VideoChannelEntry* follow, bool insert)
{
    QMutexLocker lock(&m_docMutex);
    EnsureDocument();
    XMLElement* c = VideoContainer(true);
    XMLElement* e = m_doc->NewElement("Video");
    e->SetAttribute("ID", static_cast<unsigned>(entry.ID));
    e->SetAttribute("ChannelNo", entry.ChannelNo);
    e->SetAttribute("OrgID", static_cast<unsigned>(entry.OrgID));
    if (insert) {
        XMLElement* after = (follow && follow->ID != -1) ? FindVideoNode(follow->ID, follow->OrgID, follow->ChannelNo)
                                                         : nullptr;
        if (after)
            c->InsertAfterChild(after, e);
        else
            c->InsertFirstChild(e);
    } else {
        c->InsertEndChild(e);
    }
    MarkChanged();
    return e;
}
