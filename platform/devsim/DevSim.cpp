/*
 * Loads an XML description of simulated devices, cloud accounts and media, and answers the lookups
 * made on it. A load parses into a new DeviceSet and swaps it in only when the whole document is
 * good; Current() hands out the set and loads the default file on first use. Changes made at run
 * time either replace the set with an altered copy or live in side maps that the lookups consult.
 * The rest cuts media files into frames, paces their delivery on worker threads that can be
 * stopped, and logs when frames were due and when they were logged.
 */
#include "DevSim.h"
#include "DevConfig.h"

#include <dlfcn.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace devsim {
namespace {

// Not altered once it is published in g_set; a change is made on a copy that then takes its place.
struct DeviceSet {
    std::vector<std::shared_ptr<const Device>> devices;
    std::vector<CloudAccount> clouds;
    std::map<std::string, MediaInfo> media;
    double speed = 1.0;
    bool p2pReachable = true;
    bool ddnsReachable = true;
    std::string p2pUser, p2pPassword;
};

// Guards the set and the maps below, except the two watcher lists. It is not recursive, so code
// holding it must not call Current(), Speed(), Note() or anything else that locks it.
std::mutex g_mutex;
// Starts as an empty set rather than null, so after a failed first load the lookups find nothing
// instead of following a null pointer.
std::shared_ptr<DeviceSet> g_set = std::make_shared<DeviceSet>();
bool g_loadedOnce = false;
std::string g_lastError;
double g_speedOverride = 0;  // SetSpeed(); 0: none
std::map<int, std::string> g_localPorts;
int g_nextLocalPort = 41000;
std::map<std::string, std::vector<std::string>> g_notes;
// Weak references, so a media file's frames are freed when the last user lets go and are read
// again on the next request.
std::map<std::string, std::weak_ptr<const std::vector<Frame>>> g_frameCache;
// Tours changed since the set was loaded: device key, channel, number -> points.
std::map<std::tuple<std::string, int, int>, std::vector<TourPoint>> g_tours;
// Devices switched off at run time (key: id, else address); a new set starts all on.
std::set<std::string> g_switchedOff;
// Cloud accounts changed at run time: (service, account) -> password; registered ones are added.
std::map<std::pair<std::string, std::string>, std::string> g_cloudPasswords;
// The bool in the key is the reset flag, so a registration code and a reset code for one account
// do not replace each other.
std::map<std::tuple<std::string, std::string, bool>, std::string> g_cloudCodes;
// Watchers of the switch; called under g_watchMutex, so unwatching waits for a call in flight.
std::mutex g_watchMutex;
// As the calls run under the lock, a watcher must not add or remove watchers or switch a device
// itself; that would lock the same mutex twice.
std::map<int, std::function<void(const std::string&, bool)>> g_watchers;
int g_nextWatcher = 1;
// Watchers of drops asked for at run time, likewise under g_dropMutex.
std::mutex g_dropMutex;
std::map<int, std::function<void(const std::string&)>> g_dropWatchers;
int g_nextDropWatcher = 1;

std::string Attr(const tinyxml2::XMLElement* e, const char* name, const char* def = "")
{
    const char* v = e->Attribute(name);
    return v ? std::string(v) : std::string(def);
}

// A missing or unreadable number leaves the default in place, so a mistyped value is not reported
// as an error.
int IntAttr(const tinyxml2::XMLElement* e, const char* name, int def = 0)
{
    int v = def;
    e->QueryIntAttribute(name, &v);
    return v;
}

double DoubleAttr(const tinyxml2::XMLElement* e, const char* name, double def = 0)
{
    double v = def;
    e->QueryDoubleAttribute(name, &v);
    return v;
}

std::string Lower(std::string s)
{
    // The unsigned char parameter matters, because tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Absolute paths and empty ones pass through unchanged. With base "sets", "a.h264" becomes
// "sets/a.h264".
std::string JoinPath(const std::string& base, const std::string& p)
{
    if (p.empty() || p[0] == '/' || base.empty())
        return p;
    return base + "/" + p;
}

// Unlike the other attribute readers this one is strict: a missing or unreadable time fails the
// load with the line number. Negative values mean failure, so times before 1970 are refused as
// well.
bool ParseTimeAttr(const tinyxml2::XMLElement* e, const char* name, int64_t* out, std::string* err)
{
    const char* v = e->Attribute(name);
    if (!v) {
        *err = std::string("missing attribute '") + name + "' on line " + std::to_string(e->GetLineNum());
        return false;
    }
    int64_t t = ParseLocalTime(v);
    if (t < 0) {
        *err = std::string("bad time '") + v + "' on line " + std::to_string(e->GetLineNum());
        return false;
    }
    *out = t;
    return true;
}

// Fills one device from its element and stops at the first error, leaving the device half filled;
// the caller then drops the whole set. The maker is stored in lower case, and the lookups compare
// it exactly, so callers must pass it in lower case.
bool ParseDevice(const tinyxml2::XMLElement* e, Device* d, std::string* err)
{
    d->maker = Lower(Attr(e, "maker", "norv"));
    d->name = Attr(e, "name");
    d->id = Attr(e, "id");
    d->address = Attr(e, "address");
    d->mask = Attr(e, "mask", "255.255.255.0");
    d->gateway = Attr(e, "gateway");
    d->mac = Attr(e, "mac");
    d->user = Attr(e, "user", "admin");
    d->password = Attr(e, "password");
    d->version = Attr(e, "version", "1.02.0001");
    d->model = Attr(e, "model");
    d->upgrade = Attr(e, "upgrade");
    d->port = IntAttr(e, "port", 0);
    d->type = IntAttr(e, "type", 0);
    d->alarmIn = IntAttr(e, "alarmIn", 0);
    d->alarmOut = IntAttr(e, "alarmOut", 0);
    d->audio = IntAttr(e, "audio", 0);
    d->talk = IntAttr(e, "talk", 1);
    d->ipChannels = IntAttr(e, "ipChannels", 0);
    d->firstChannel = IntAttr(e, "firstChannel", 1);
    d->firstIpChannel = IntAttr(e, "firstIpChannel", 33);
    d->extraChannels = IntAttr(e, "extraChannels", 0);
    d->extraValue = IntAttr(e, "extraValue", 0);
    d->lan = IntAttr(e, "lan", 1) != 0;
    d->ddns = Attr(e, "ddns");
    d->build = Attr(e, "build", "2024-06-01 00:00:00");
    {
        int y = 0, mo = 0, dd = 0, h = 0, mi = 0, se = 0;
        // All six fields must be read, so a date without a time is refused.
        if (std::sscanf(d->build.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &dd, &h, &mi, &se) != 6 || mo < 1 ||
            mo > 12 || dd < 1 || dd > 31 || h > 23 || mi > 59 || se > 59 || y < 1 || h < 0 || mi < 0 || se < 0) {
            *err = "bad build date on line " + std::to_string(e->GetLineNum());
            return false;
        }
    }
    if (!ParseConfigScripts(e, d, err))
        return false;
    if (d->address.empty() && d->id.empty()) {
        *err = "device on line " + std::to_string(e->GetLineNum()) + " has neither address nor id";
        return false;
    }
    for (auto* c = e->FirstChildElement("channel"); c; c = c->NextSiblingElement("channel")) {
        Channel ch;
        // Without an index the channel takes its position in the list: after two channels the
        // third gets 2.
        ch.index = IntAttr(c, "index", int(d->channels.size()));
        ch.name = Attr(c, "name");
        ch.mainMedia = Attr(c, "main");
        // A channel without a sub stream plays its main media on both.
        ch.subMedia = Attr(c, "sub", ch.mainMedia.c_str());
        ch.audioMedia = Attr(c, "audio");
        if (ch.index < 0 || ch.index > 255) {
            *err = "channel index out of range on line " + std::to_string(c->GetLineNum());
            return false;
        }
        d->channels.push_back(ch);
    }
    for (auto* r = e->FirstChildElement("recording"); r; r = r->NextSiblingElement("recording")) {
        Recording rec;
        rec.channel = IntAttr(r, "channel", 0);
        rec.type = IntAttr(r, "type", 0);
        if (!ParseTimeAttr(r, "start", &rec.start, err) || !ParseTimeAttr(r, "end", &rec.end, err))
            return false;
        if (rec.end <= rec.start) {
            *err = "recording ends before it starts on line " + std::to_string(r->GetLineNum());
            return false;
        }
        // The default size assumes 64 kB per second, so a recording of 600 seconds counts as 38400
        // kB.
        rec.sizeKb = uint32_t(IntAttr(r, "size", int((rec.end - rec.start) * 64)));
        rec.name = Attr(r, "name");
        d->recordings.push_back(rec);
    }
    // A run of equal recordings: count files of length seconds, gap seconds apart.
    for (auto* r = e->FirstChildElement("recordings"); r; r = r->NextSiblingElement("recordings")) {
        int64_t start = 0;
        if (!ParseTimeAttr(r, "start", &start, err))
            return false;
        int count = IntAttr(r, "count", 1);
        int length = IntAttr(r, "length", 600);
        int gap = IntAttr(r, "gap", 0);
        // A file and a gap of at most a year each keep every sum and the size in kB in range.
        constexpr int kMaxRunSeconds = 366 * 86400;
        if (count < 0 || count > 100000 || length <= 0 || length > kMaxRunSeconds || gap < 0
            || gap > kMaxRunSeconds) {
            *err = "bad recordings run on line " + std::to_string(r->GetLineNum());
            return false;
        }
        // An optional one-letter tag goes into the generated file names as "[X]".
        const std::string tag = Attr(r, "tag");
        for (int i = 0; i < count; ++i) {
            Recording rec;
            rec.channel = IntAttr(r, "channel", 0);
            rec.type = IntAttr(r, "type", 0);
            // Widened to 64 bits before multiplying. With length 600 and gap 60, the third file (i
            // = 2) starts 1320 seconds after the first.
            rec.start = start + int64_t(i) * (int64_t(length) + gap);
            rec.end = rec.start + length;
            // The longest allowed length, 31622400 seconds, gives 2023833600, which still fits an
            // int.
            rec.sizeKb = uint32_t(length * 64);
            // A tag of any other length is ignored and the file gets the untagged name below.
            if (tag.size() == 1) {
                time_t t = time_t(rec.start);
                struct tm tmv;
                localtime_r(&t, &tmv);
                char buf[64];
                std::snprintf(buf, sizeof buf, "ch%02d_%04d%02d%02d%02d%02d%02d[%c].rec", rec.channel,
                              tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                              tag[0]);
                rec.name = buf;
            }
            d->recordings.push_back(rec);
        }
    }
    // Names the recordings that still have none after their channel and local start time, such as
    // ch01_20240601083000.rec for channel 1 at 08:30 on 1 June 2024.
    for (auto& rec : d->recordings) {
        if (rec.name.empty()) {
            time_t t = time_t(rec.start);
            struct tm tmv;
            localtime_r(&t, &tmv);
            char buf[64];
            std::snprintf(buf, sizeof buf, "ch%02d_%04d%02d%02d%02d%02d%02d.rec", rec.channel, tmv.tm_year + 1900,
                          tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
            rec.name = buf;
        }
    }
    // The sort is stable, so recordings that start in the same second keep the order they were
    // added in: single ones first, then the runs.
    std::stable_sort(d->recordings.begin(), d->recordings.end(),
                     [](const Recording& a, const Recording& b) { return a.start < b.start; });
    for (auto* a = e->FirstChildElement("alarm"); a; a = a->NextSiblingElement("alarm")) {
        AlarmStep s;
        s.after = DoubleAttr(a, "after", 0);
        s.every = DoubleAttr(a, "every", 0);
        // The default depends on the interval just read: 0 when "every" is above zero, 1 when it
        // is not. A given "repeat" wins in both cases.
        s.repeat = IntAttr(a, "repeat", s.every > 0 ? 0 : 1);
        s.channel = IntAttr(a, "channel", 0);
        s.type = IntAttr(a, "type", 0);
        s.status = IntAttr(a, "status", 0);
        s.form = IntAttr(a, "form", 0);
        d->alarms.push_back(s);
    }
    for (auto* t = e->FirstChildElement("tour"); t; t = t->NextSiblingElement("tour")) {
        Tour tour;
        tour.channel = IntAttr(t, "channel", 1);
        tour.number = IntAttr(t, "number", 1);
        for (auto* p = t->FirstChildElement("point"); p; p = p->NextSiblingElement("point")) {
            TourPoint pt;
            pt.preset = IntAttr(p, "preset", 0);
            pt.dwell = IntAttr(p, "dwell", 0);
            pt.speed = IntAttr(p, "speed", 0);
            tour.points.push_back(pt);
        }
        d->tours.push_back(tour);
    }
    // Only the first fault element counts; without one the faults keep their defaults.
    if (auto* f = e->FirstChildElement("fault")) {
        d->faults.offline = IntAttr(f, "offline", 0) != 0;
        d->faults.loginError = IntAttr(f, "loginError", 0);
        d->faults.downloadError = IntAttr(f, "downloadError", 0);
        d->faults.dropAfter = DoubleAttr(f, "dropAfter", 0);
        d->faults.slowMs = IntAttr(f, "slowMs", 0);
        d->faults.stallAfter = DoubleAttr(f, "stallAfter", 0);
        d->faults.stallFor = DoubleAttr(f, "stallFor", 0);
        d->faults.dropAtPlay = IntAttr(f, "dropAtPlay", 0);
        if (d->faults.stallAfter < 0 || d->faults.stallFor < 0) {
            *err = "negative stall time on line " + std::to_string(f->GetLineNum());
            return false;
        }
    }
    return true;
}

// Walks all child elements in one loop rather than by name, so single devices and generated runs
// keep their order in the file. Elements with other names are skipped.
bool ParseCloud(const tinyxml2::XMLElement* e, CloudAccount* c, std::string* err)
{
    c->service = Lower(Attr(e, "service", "norv"));
    c->account = Attr(e, "account");
    c->password = Attr(e, "password");
    c->loginError = IntAttr(e, "loginError", 0);
    if (c->account.empty()) {
        *err = "cloud account without a name on line " + std::to_string(e->GetLineNum());
        return false;
    }
    for (auto* d = e->FirstChildElement(); d; d = d->NextSiblingElement()) {
        std::string tag = d->Name();
        if (tag == "device") {
            CloudDevice cd;
            cd.group = Attr(d, "group", "0");
            cd.id = Attr(d, "id");
            cd.altId = Attr(d, "altId");
            cd.name = Attr(d, "name");
            cd.ident1 = Attr(d, "ident1");
            cd.ident2 = Attr(d, "ident2");
            cd.text1 = Attr(d, "text1");
            cd.text2 = Attr(d, "text2");
            cd.kind = IntAttr(d, "kind", 1);
            cd.type = IntAttr(d, "type", 0);
            c->devices.push_back(cd);
        } else if (tag == "devices") {
            // A generated run: count devices named prefix + number.
            int count = IntAttr(d, "count", 0);
            if (count < 0 || count > 100000) {
                *err = "bad cloud device run on line " + std::to_string(d->GetLineNum());
                return false;
            }
            std::string prefix = Attr(d, "prefix", "DEV");
            for (int i = 0; i < count; ++i) {
                CloudDevice cd;
                cd.group = Attr(d, "group", "0");
                char num[16];
                // Numbers start at 1 and are padded to five digits, giving DEV00001 with the
                // default prefix; the largest, 100000, simply takes six. The display name uses the
                // plain number, as in "Camera 1".
                std::snprintf(num, sizeof num, "%05d", i + 1);
                cd.id = prefix + num;
                cd.name = Attr(d, "name", "Camera ") + std::to_string(i + 1);
                cd.kind = IntAttr(d, "kind", 1);
                cd.type = IntAttr(d, "type", 0);
                c->devices.push_back(cd);
            }
        }
    }
    return true;
}

// Reads the media before the devices, since each channel's media ids are checked against the
// finished table. Any error abandons the set being built.
bool ParseDoc(tinyxml2::XMLDocument& doc, const std::string& baseDir, DeviceSet* set, std::string* err)
{
    auto* root = doc.FirstChildElement("devsim");
    if (!root) {
        *err = "no <devsim> root element";
        return false;
    }
    set->speed = DoubleAttr(root, "speed", 1.0);
    // Written as a negated test so that a NaN is refused too.
    if (!(set->speed > 0)) {
        *err = "speed must be above 0";
        return false;
    }
    set->p2pReachable = IntAttr(root, "p2pReachable", 1) != 0;
    set->ddnsReachable = IntAttr(root, "ddnsReachable", 1) != 0;
    set->p2pUser = Attr(root, "p2pUser");
    set->p2pPassword = Attr(root, "p2pPassword");
    for (auto* m = root->FirstChildElement("media"); m; m = m->NextSiblingElement("media")) {
        MediaInfo mi;
        mi.id = Attr(m, "id");
        mi.path = JoinPath(baseDir, Attr(m, "path"));
        mi.codec = Lower(Attr(m, "codec", "h264"));
        mi.fps = IntAttr(m, "fps", 25);
        mi.width = IntAttr(m, "width", 0);
        mi.height = IntAttr(m, "height", 0);
        mi.pad = IntAttr(m, "pad", 0);
        // The frame rate must be positive because it is later a divisor, and the padding is
        // limited to 16777216 bytes per picture.
        if (mi.id.empty() || mi.fps <= 0 || mi.fps > 240 || mi.pad < 0 || mi.pad > (16 << 20)) {
            *err = "bad media on line " + std::to_string(m->GetLineNum());
            return false;
        }
        // A later entry with the same id replaces the earlier one.
        set->media[mi.id] = mi;
    }
    for (auto* d = root->FirstChildElement("device"); d; d = d->NextSiblingElement("device")) {
        auto dev = std::make_shared<Device>();
        // The counter lives across loads, so a device of a new set does not share a uid with one
        // of an earlier set. The configuration store is keyed by uid and depends on this.
        static std::atomic<int> s_uid{0};
        dev->uid = ++s_uid;
        if (!ParseDevice(d, dev.get(), err))
            return false;
        for (auto& ch : dev->channels) {
            for (const std::string* id : {&ch.mainMedia, &ch.subMedia, &ch.audioMedia}) {
                // An empty id means the channel has no such stream and is allowed.
                if (!id->empty() && !set->media.count(*id)) {
                    *err = "unknown media '" + *id + "' in device '" + dev->name + "'";
                    return false;
                }
            }
        }
        set->devices.push_back(dev);
    }
    for (auto* c = root->FirstChildElement("cloud"); c; c = c->NextSiblingElement("cloud")) {
        CloudAccount acc;
        if (!ParseCloud(c, &acc, err))
            return false;
        set->clouds.push_back(acc);
    }
    return true;
}

// Parses into a separate set, so a document with errors leaves the previous set in use. On success
// the run-time changes tied to the old set are dropped together with it under one lock; notes,
// local ports and the speed override survive.
bool LoadDoc(tinyxml2::XMLDocument& doc, const std::string& baseDir, std::string* error)
{
    std::string err;
    if (doc.Error()) {
        err = std::string("XML error: ") + doc.ErrorStr();
    } else {
        auto set = std::make_shared<DeviceSet>();
        if (ParseDoc(doc, baseDir, set.get(), &err)) {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_set = set;
            g_loadedOnce = true;
            g_lastError.clear();
            // Takes the configuration mutex while g_mutex is held. Code that needs both must keep
            // this order.
            ResetConfigStore();
            g_tours.clear();
            g_switchedOff.clear();
            g_cloudPasswords.clear();
            g_cloudCodes.clear();
            return true;
        }
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_loadedOnce = true;  // a broken file is reported, not retried on every call
    g_lastError = err;
    if (error)
        *error = err;
    std::fprintf(stderr, "devsim: %s\n", err.c_str());
    return false;
}

// EnsureLoaded() takes the mutex itself, so it has to finish before the lock here. The returned
// pointer keeps its set alive even if another one is loaded meanwhile.
std::shared_ptr<DeviceSet> Current()
{
    EnsureLoaded();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_set;
}

std::string DirOf(const std::string& path)
{
    auto pos = path.rfind('/');
    return pos == std::string::npos ? std::string(".") : path.substr(0, pos);
}

}  // namespace

bool Load(const std::string& path, std::string* error)
{
    tinyxml2::XMLDocument doc;
    // The result is not checked here, as LoadDoc() reads the error state from the document.
    doc.LoadFile(path.c_str());
    // Relative media paths count from the XML file's own directory, not from the working
    // directory.
    std::string base = DirOf(path);
    bool ok = LoadDoc(doc, base, error);
    if (!ok && error)
        *error = path + ": " + *error;
    return ok;
}

bool LoadText(const std::string& xml, const std::string& baseDir, std::string* error)
{
    tinyxml2::XMLDocument doc;
    doc.Parse(xml.c_str(), xml.size());
    return LoadDoc(doc, baseDir, error);
}

// A non-empty environment variable wins. Otherwise the path is built from the directory of the
// binary that contains this very function, found through dladdr, and only if that fails is it
// relative to the working directory.
std::string DefaultPath()
{
    if (const char* env = std::getenv(kEnvXml); env && *env)
        return env;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DefaultPath), &info) && info.dli_fname)
        return DirOf(info.dli_fname) + "/SDK/devsim.xml";
    return "SDK/devsim.xml";
}

void EnsureLoaded()
{
    {
        // The lock covers only the test and is released before Load(), which takes it again.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_loadedOnce)
            return;
    }
    Load(DefaultPath());
}

std::string LastError()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lastError;
}

// The first positive value wins: the override from SetSpeed(), then the environment variable, then
// the set's own speed. The environment is read on every call, and text that is not a number reads
// as 0 and is passed over.
double Speed()
{
    {
        // This block ends before Current() is called below, which locks the same mutex.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_speedOverride > 0)
            return g_speedOverride;
    }
    if (const char* env = std::getenv(kEnvSpeed); env && *env) {
        double v = std::atof(env);
        if (v > 0)
            return v;
    }
    return Current()->speed;
}

bool P2pReachable()
{
    return Current()->p2pReachable;
}

// Zero or a negative speed removes the override, so the environment or the loaded set decides
// again.
void SetSpeed(double speed)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_speedOverride = speed > 0 ? speed : 0;
}

// Turns simulated time into real time. At speed 4, 1000 ms become 250; 2 ms would become 0.5 and
// are raised to 1, so a positive wait does not shrink to nothing.
int ScaledMs(double ms)
{
    if (ms <= 0)
        return 0;
    double v = ms / Speed();
    return v < 1 ? 1 : int(v);
}

// An empty maker selects the devices of all makers. The pointers returned keep their devices alive
// after a new set is loaded.
std::vector<std::shared_ptr<const Device>> Devices(const std::string& maker)
{
    auto set = Current();
    std::vector<std::shared_ptr<const Device>> out;
    for (auto& d : set->devices)
        if (maker.empty() || d->maker == maker)
            out.push_back(d);
    return out;
}

// Address and port must both match exactly, and a device without an address is not found this way.
std::shared_ptr<const Device> FindByAddress(const std::string& maker, const std::string& address, int port)
{
    for (auto& d : Current()->devices)
        if (d->maker == maker && !d->address.empty() && d->address == address && d->port == port)
            return d;
    return nullptr;
}

std::shared_ptr<const Device> FindById(const std::string& maker, const std::string& id)
{
    // Devices without an id store an empty one, so an empty search would otherwise return the
    // first of them.
    if (id.empty())
        return nullptr;
    for (auto& d : Current()->devices)
        if (d->maker == maker && d->id == id)
            return d;
    return nullptr;
}

// Letter case is ignored, but separators are not: "AA:BB" matches "aa:bb" and not "aabb".
std::shared_ptr<const Device> FindByMac(const std::string& maker, const std::string& mac)
{
    if (mac.empty())
        return nullptr;
    for (auto& d : Current()->devices)
        if (d->maker == maker && Lower(d->mac) == Lower(mac))
            return d;
    return nullptr;
}

// Searches the devices of all makers, unlike the other lookups, and ignores letter case.
std::shared_ptr<const Device> FindByDdnsId(const std::string& id)
{
    if (id.empty())
        return nullptr;
    for (auto& d : Current()->devices)
        if (!d->ddns.empty() && Lower(d->ddns) == Lower(id))
            return d;
    return nullptr;
}

bool DdnsReachable()
{
    return Current()->ddnsReachable;
}

// A set that names no p2p user accepts any account. Otherwise the user is checked first, so a
// wrong user with a wrong password reports the unknown user.
P2pAccount CheckP2pAccount(const std::string& user, const std::string& password)
{
    auto set = Current();
    if (set->p2pUser.empty())
        return P2pAccount::Accepted;
    if (user != set->p2pUser)
        return P2pAccount::UnknownUser;
    return password == set->p2pPassword ? P2pAccount::Accepted : P2pAccount::WrongPassword;
}

bool FindMedia(const std::string& id, MediaInfo* out)
{
    auto set = Current();
    auto it = set->media.find(id);
    if (it == set->media.end())
        return false;
    *out = it->second;
    return true;
}

// Merges the accounts from the XML with the passwords changed at run time. Each match is removed
// from a local copy of the changes, so whatever remains belongs to accounts registered since the
// load; these are appended without devices.
std::vector<CloudAccount> CloudAccounts(const std::string& service)
{
    std::vector<CloudAccount> out;
    // Taken before the lock, since Current() locks g_mutex itself.
    const auto set = Current();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto changed = g_cloudPasswords;
    for (auto& c : set->clouds) {
        if (c.service != service)
            continue;
        out.push_back(c);
        auto it = changed.find({service, c.account});
        if (it != changed.end()) {
            out.back().password = it->second;
            changed.erase(it);
        }
    }
    for (auto& c : changed) {
        if (c.first.first != service)
            continue;
        CloudAccount acc;
        acc.service = service;
        acc.account = c.first.second;
        acc.password = c.second;
        out.push_back(acc);
    }
    return out;
}

namespace {

// Goes through the merged list, so an account registered at run time counts as known.
bool CloudAccountKnown(const std::string& service, const std::string& account)
{
    for (auto& a : CloudAccounts(service))
        if (a.account == account)
            return true;
    return false;
}

}  // namespace

// Registration needs an account that does not exist yet, a reset one that does. A new request
// replaces the earlier pending code of the same kind.
int IssueCloudCode(const std::string& service, const std::string& account, bool reset)
{
    const bool known = CloudAccountKnown(service, account);
    if (!reset && known)
        return 2152;  // already registered
    if (reset && !known)
        return 2200;  // user not exist
    static std::mt19937 rng{std::random_device{}()};
    std::string code;
    {
        // The lock also protects the shared random generator, which must not be used by two
        // threads at once.
        std::lock_guard<std::mutex> lock(g_mutex);
        // The remainder lies between 0 and 899999, so the code has six digits and no leading zero.
        code = std::to_string(100000 + rng() % 900000);
        g_cloudCodes[std::make_tuple(service, account, reset)] = code;
    }
    // Must stay outside the block above, because Note() takes g_mutex as well.
    Note("cloud:" + service + ":" + account, (reset ? "reset code " : "register code ") + code);
    return 0;
}

// Returns the code still waiting to be used, or an empty string when none was issued or it has
// been spent.
std::string CloudCode(const std::string& service, const std::string& account, bool reset)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_cloudCodes.find(std::make_tuple(service, account, reset));
    return it == g_cloudCodes.end() ? std::string() : it->second;
}

// The account's state is judged before the code, so registering an existing account gives 2152
// even with a wrong code. A wrong code stays pending and can be tried again.
int CheckCloudCode(const std::string& service, const std::string& account, const std::string& password,
                   const std::string& code, bool reset)
{
    const int wrongCode = reset ? 2250 : 2150;
    const bool known = CloudAccountKnown(service, account);
    if (!reset && known)
        return 2152;
    if (reset && !known)
        return 2200;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_cloudCodes.find(std::make_tuple(service, account, reset));
        if (code.empty() || it == g_cloudCodes.end() || it->second != code)
            return wrongCode;
        // A code works once: repeating a successful reset with the same code returns 2250.
        g_cloudCodes.erase(it);
        // For a new account this entry is the registration itself, as CloudAccounts() lists
        // accounts that exist only here.
        g_cloudPasswords[{service, account}] = password;
    }
    Note("cloud:" + service + ":" + account, reset ? "password reset" : "registered");
    return 0;
}

// Changes the first device of the maker whose mac matches, ignoring case; an empty mac matches
// nothing. The set is copied even if no device fits, and the copy is then discarded.
bool SetNetwork(const std::string& maker, const std::string& mac, const std::string& address,
                const std::string& mask, const std::string& gateway, int port)
{
    EnsureLoaded();
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copy on write: readers keep the set they took.
    auto set = std::make_shared<DeviceSet>(*g_set);
    for (auto& d : set->devices) {
        if (d->maker == maker && !mac.empty() && Lower(d->mac) == Lower(mac)) {
            // The set's copy shares its Device objects with the old set, so the device is copied
            // as well before it changes. The uid goes along, which keeps its configuration records
            // attached.
            auto copy = std::make_shared<Device>(*d);
            copy->address = address;
            copy->mask = mask;
            copy->gateway = gateway;
            copy->port = port;
            d = copy;
            g_set = set;
            return true;
        }
    }
    return false;
}

// Works like SetNetwork() but selects by uid, so it also reaches a device that has no mac.
bool SetNetworkOf(int uid, const std::string& address, const std::string& mask, const std::string& gateway, int port)
{
    EnsureLoaded();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto set = std::make_shared<DeviceSet>(*g_set);
    for (auto& d : set->devices) {
        if (d->uid == uid) {
            auto copy = std::make_shared<Device>(*d);
            copy->address = address;
            copy->mask = mask;
            copy->gateway = gateway;
            copy->port = port;
            d = copy;
            g_set = set;
            return true;
        }
    }
    return false;
}

// Reserves a number in a table and opens no socket here. Numbers run from 41000 to 60000 and then
// start over.
int OpenLocalPort(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int port = g_nextLocalPort++;
    if (g_nextLocalPort > 60000)
        g_nextLocalPort = 41000;
    g_localPorts[port] = deviceId;
    return port;
}

void CloseLocalPort(int port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_localPorts.erase(port);
}

// An empty string means that the port is not in the table.
std::string DeviceAtLocalPort(int port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_localPorts.find(port);
    return it == g_localPorts.end() ? std::string() : it->second;
}

// Takes g_mutex, so callers must have released it. At 10000 lines the oldest 5000 go at once,
// which spares shifting the vector on each further call; the list then continues at 5001.
void Note(const std::string& deviceId, const std::string& what)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& v = g_notes[deviceId];
    if (v.size() >= 10000)  // a long-running demo must not grow without bound
        v.erase(v.begin(), v.begin() + 5000);
    v.push_back(what);
}

std::vector<std::string> Notes(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Uses find rather than the index operator, so asking about an unknown id does not create an
    // entry.
    auto it = g_notes.find(deviceId);
    return it == g_notes.end() ? std::vector<std::string>() : it->second;
}

void ClearNotes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_notes.clear();
}

// Acts only on a real change: switching off a device that is already off adds no note and calls no
// watcher. The key is not checked against the loaded devices.
void SetDeviceOnline(const std::string& key, bool online)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // erase and insert both report whether the set changed, so test and update are one step
        // under the lock.
        const bool changed = online ? g_switchedOff.erase(key) > 0 : g_switchedOff.insert(key).second;
        if (!changed)
            return;
    }
    Note(key, online ? "switched online" : "switched offline");
    // g_mutex is free again by now, so a watcher may call DeviceOnline() or Note().
    std::lock_guard<std::mutex> lock(g_watchMutex);
    for (auto& w : g_watchers)
        w.second(key, online);
}

// Only switched-off keys are stored, so an unknown key counts as online.
bool DeviceOnline(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_switchedOff.count(key) == 0;
}

bool DeviceOnline(const Device& dev)
{
    return DeviceOnline(dev.id.empty() ? dev.address : dev.id);
}

// The watcher hears only of later changes; a caller that needs the present state must ask
// DeviceOnline(). The token is what UnwatchOnline() takes.
int WatchOnline(std::function<void(const std::string& key, bool online)> watcher)
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    const int token = g_nextWatcher++;
    g_watchers[token] = std::move(watcher);
    return token;
}

// Once this returns, the watcher is not called again. The caller must not hold a lock that the
// watcher itself needs, or both would wait for ever.
void UnwatchOnline(int token)
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    g_watchers.erase(token);
}

// A momentary event: it passes the key to the watchers and stores nothing, so DeviceOnline() gives
// the same answer before and after.
void DropConnections(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_dropMutex);
    for (auto& w : g_dropWatchers)
        w.second(key);
}

int WatchDrops(std::function<void(const std::string& key)> watcher)
{
    std::lock_guard<std::mutex> lock(g_dropMutex);
    const int token = g_nextDropWatcher++;
    g_dropWatchers[token] = std::move(watcher);
    return token;
}

void UnwatchDrops(int token)
{
    std::lock_guard<std::mutex> lock(g_dropMutex);
    g_dropWatchers.erase(token);
}

namespace {

// The caller must hold g_mutex for as long as it uses the reference, as a load clears the map. On
// first access the points are copied from the device, and later edits touch only that copy. If the
// XML has several tours with the same channel and number, the last one counts, and an unknown tour
// starts empty.
std::vector<TourPoint>& TourOf(const Device& dev, int channel, int number)
{
    auto key = std::make_tuple(dev.id.empty() ? dev.address : dev.id, channel, number);
    auto it = g_tours.find(key);
    if (it != g_tours.end())
        return it->second;
    std::vector<TourPoint> points;
    for (auto& t : dev.tours)
        if (t.channel == channel && t.number == number)
            points = t.points;
    return g_tours[key] = points;
}

}  // namespace

std::vector<TourPoint> TourPoints(const Device& dev, int channel, int number)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return TourOf(dev, channel, number);
}

// Sets one value of one point, where field 0 is the preset, 1 the dwell and 2 the speed. Writing
// past the end lengthens the tour with default points: in a tour of two, index 4 makes it five.
// The index limit of 256 bounds that growth.
bool SetTourPoint(const Device& dev, int channel, int number, int index, int field, int value)
{
    if (index < 0 || index >= 256 || field < 0 || field > 2)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& points = TourOf(dev, channel, number);
    if (points.size() <= size_t(index))
        points.resize(size_t(index) + 1);
    // A pointer to member picks the field once, so the assignment below is the same for all three.
    int TourPoint::*member = field == 0 ? &TourPoint::preset : field == 1 ? &TourPoint::dwell : &TourPoint::speed;
    points[size_t(index)].*member = value;
    return true;
}

// The points behind the removed one move up, so their indexes drop by one.
bool RemoveTourPoint(const Device& dev, int channel, int number, int index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& points = TourOf(dev, channel, number);
    if (index < 0 || size_t(index) >= points.size())
        return false;
    points.erase(points.begin() + index);
    return true;
}

namespace {
// Talk data has a lock of its own, so adding payloads does not hold up the device lookups.
std::mutex g_talkMutex;
std::map<std::string, std::vector<TalkPayload>> g_talkPayloads;
}  // namespace

void AddTalkPayload(const std::string& deviceId, int code, const std::string& payload)
{
    std::lock_guard<std::mutex> lock(g_talkMutex);
    auto& v = g_talkPayloads[deviceId];
    // Trimming by half means that between 10000 and 20000 of the newest payloads remain once the
    // limit has been reached.
    if (v.size() >= 20000)  // a long-running demo must not grow without bound
        v.erase(v.begin(), v.begin() + 10000);
    v.push_back({code, payload});
}

std::vector<TalkPayload> TalkPayloads(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(g_talkMutex);
    auto it = g_talkPayloads.find(deviceId);
    return it == g_talkPayloads.end() ? std::vector<TalkPayload>() : it->second;
}

void ClearTalkPayloads()
{
    std::lock_guard<std::mutex> lock(g_talkMutex);
    g_talkPayloads.clear();
}

// Returns seconds since 1970 for a local time, or -1 for text it cannot use. Besides the relative
// form it takes a date alone, meaning midnight, or a date with a full time.
int64_t ParseLocalTime(const std::string& text)
{
    struct tm tmv {};
    int y, mo, d, h = 0, mi = 0, s = 0;
    char sep = ' ';
    // Relative to the day the file is loaded: "today HH:MM:SS", "today-1 HH:MM:SS", "today+2 ...".
    if (text.compare(0, 5, "today") == 0) {
        int days = 0, used = 0;
        const char* rest = text.c_str() + 5;
        // The %n count tells how far the signed number reached: for "-1 08:00:00" it is 2, and the
        // time is then read from the rest. Without a sign the offset stays 0.
        if ((*rest == '-' || *rest == '+') && std::sscanf(rest, "%d%n", &days, &used) == 1)
            rest += used;
        if (std::sscanf(rest, " %d:%d:%d", &h, &mi, &s) != 3 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0
            || s > 59 || days < -3650 || days > 3650)
            return -1;
        time_t now = time(nullptr);
        localtime_r(&now, &tmv);
        // The day may leave the month here, and mktime brings it back into range: day 1 with an
        // offset of -1 becomes the last day of the previous month.
        tmv.tm_mday += days;
        tmv.tm_hour = h;
        tmv.tm_min = mi;
        tmv.tm_sec = s;
        // Lets mktime work out summer time for the target day. The flag from localtime_r belongs
        // to today and could shift the result by an hour.
        tmv.tm_isdst = -1;
        time_t t = mktime(&tmv);
        return t == time_t(-1) ? -1 : int64_t(t);
    }
    int n = std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s);
    // Three values are a date alone and seven a date, one separator of any kind and a time, so
    // both a space and a "T" work. "2024-06-01 08" yields five and is refused.
    if (n != 3 && n != 7)
        return -1;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
        return -1;
    // struct tm counts years from 1900 and months from 0, so June 2024 is stored as 124 and 5.
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    tmv.tm_isdst = -1;
    time_t t = mktime(&tmv);
    return t == time_t(-1) ? -1 : int64_t(t);
}

// Writes the date and time form that ParseLocalTime() reads, in local time.
std::string FormatLocalTime(int64_t t)
{
    time_t tt = time_t(t);
    struct tm tmv;
    localtime_r(&tt, &tmv);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
    return buf;
}

// ---- media ----

std::shared_ptr<const std::vector<Frame>> SplitAccessUnits(const std::string& bytes, bool h265)
{
    // Works in two passes: the first finds the start codes of all NAL units, the second groups the
    // units into access units, each becoming one Frame. Bytes before the first start code are
    // dropped, and data without any start code gives null.
    auto frames = std::make_shared<std::vector<Frame>>();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    // Start positions of NAL units (index of the first 00 of the start code) and their headers.
    struct Nal {
        size_t start;    // start code position
        size_t header;   // first header byte
    };
    std::vector<Nal> nals;
    // The bound leaves room for one header byte after the start code, so a start code at the very
    // end of the data is not counted.
    for (size_t i = 0; i + 3 < n;) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            // A zero just before the three bytes belongs to a four-byte start code. For 00 00 00
            // 01 65 the match is at index 1, the start is 0 and the header index is 4.
            size_t s = (i > 0 && p[i - 1] == 0) ? i - 1 : i;
            nals.push_back({s, i + 3});
            i += 3;
        } else {
            ++i;
        }
    }
    Frame cur;
    bool curHasVcl = false;
    // Closes the current unit with the bytes from begin up to, not including, end, and resets the
    // state for the next. An empty range adds no frame.
    auto flush = [&](size_t end, size_t begin) {
        if (end > begin) {
            cur.data.assign(bytes, begin, end - begin);
            frames->push_back(cur);
        }
        cur = Frame();
        curHasVcl = false;
    };
    size_t auStart = nals.empty() ? 0 : nals[0].start;
    for (size_t k = 0; k < nals.size(); ++k) {
        size_t h = nals[k].header;
        if (h >= n)
            break;
        int type;
        bool vcl, firstSlice = false, key = false, param = false;
        if (h265) {
            // In H.265 the type is the six bits above the lowest one: 0x26 gives 19, an IDR
            // picture. The header has two bytes, so the flag for the first slice of a picture is
            // the top bit of the third.
            type = (p[h] >> 1) & 0x3F;
            vcl = type < 32;
            if (vcl && h + 2 < n)
                firstSlice = (p[h + 2] & 0x80) != 0;
            // Types 16 to 21 are the pictures where decoding can start.
            key = type >= 16 && type <= 21;
            param = type >= 32 && type <= 40;
        } else {
            // In H.264 the type is the low five bits: 0x65 gives 5, an IDR slice, and 0x67 gives
            // 7, a sequence parameter set.
            type = p[h] & 0x1F;
            vcl = type >= 1 && type <= 5;
            if (vcl && h + 1 < n)
                firstSlice = (p[h + 1] & 0x80) != 0;
            key = type == 5;
            param = type == 6 || type == 7 || type == 8 || type == 9;
        }
        // A new unit begins only after the current one has picture data, so parameter sets stay
        // with the picture they precede. The types 7, 8, 5, 1 give two frames, {7, 8, 5} and {1},
        // if the last slice starts a picture; a further slice of the same picture stays in its
        // frame.
        bool newAu = curHasVcl && ((vcl && firstSlice) || param);
        if (newAu) {
            flush(nals[k].start, auStart);
            auStart = nals[k].start;
        }
        if (vcl)
            curHasVcl = true;
        if (key)
            cur.key = true;
    }
    // No later unit closes the last frame, so it runs to the end of the data.
    if (!nals.empty())
        flush(n, auStart);
    if (frames->empty())
        return nullptr;
    return frames;
}

// Every picture followed by a filler-data unit of `pad` bytes (start code and header included):
// the bytes a decoder skips, so the stream is as large as a high bitrate makes it.
static std::shared_ptr<const std::vector<Frame>> PadPictures(const std::vector<Frame>& in, bool h265, size_t pad)
{
    // The lengths are given because the text starts with zero bytes, where a plain C string would
    // end.
    std::string filler = h265 ? std::string("\0\0\0\1\x4C\x01", 6) : std::string("\0\0\0\1\x0C", 5);
    // One byte is left for the stop bit. For H.264 with pad 100, the 5 header bytes, 94 filler
    // bytes and the stop byte make 100; a pad too small for header and stop byte still yields that
    // minimum unit.
    if (pad > filler.size() + 1)
        filler.append(pad - filler.size() - 1, char(0xFF));
    filler.push_back(char(0x80));  // the stop bit that ends the unit
    // Works on a copy, leaving the frames passed in as they were.
    auto out = std::make_shared<std::vector<Frame>>(in);
    for (Frame& f : *out)
        if (f.video)
            f.data += filler;
    return out;
}

// Returns the frames of a media file, shared among all current users, or null when the file cannot
// be read or holds no frame.
std::shared_ptr<const std::vector<Frame>> LoadFrames(const MediaInfo& media)
{
    // Codec and padding are part of the key because they change the frames made from the same
    // file. The frame rate is left out, as it affects only the pacing.
    std::string key = media.path + "|" + media.codec + "|" + std::to_string(media.pad);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_frameCache.find(key);
        if (it != g_frameCache.end())
            if (auto sp = it->second.lock())
                return sp;
    }
    // Reading and splitting happen without the lock, so a large file does not block the device
    // lookups.
    std::ifstream f(media.path, std::ios::binary);
    if (!f)
        return nullptr;
    std::ostringstream ss;
    ss << f.rdbuf();
    std::string bytes = ss.str();
    std::shared_ptr<const std::vector<Frame>> frames;
    if (media.codec == "g711a" || media.codec == "g711u" || media.codec == "g711") {
        auto v = std::make_shared<std::vector<Frame>>();
        const size_t block = 320;  // 40 ms at 8 kHz
        // Only whole blocks are used: 1000 bytes give three frames, and the last 40 bytes are
        // dropped.
        for (size_t i = 0; i + block <= bytes.size(); i += block) {
            Frame fr;
            fr.video = false;
            fr.data = bytes.substr(i, block);
            v->push_back(std::move(fr));
        }
        if (!v->empty())
            frames = v;
    } else {
        // Any codec name that is neither G.711 nor H.265 is split as H.264.
        const bool h265 = media.codec == "h265" || media.codec == "hevc";
        frames = SplitAccessUnits(bytes, h265);
        if (frames && media.pad > 0)
            frames = PadPictures(*frames, h265, size_t(media.pad));
    }
    // Failures are not cached, so a file that appears later is found on the next call.
    if (frames) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_frameCache[key] = frames;
    }
    return frames;
}

// ---- threads and pacing ----

void StopFlag::Stop()
{
    {
        // The flag is set under the mutex so that it cannot change between a sleeper's test and
        // its wait, which would lose the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_cv.notify_all();
}

// Returns true when the time has passed and false when the flag was stopped. The milliseconds are
// real time, so simulated durations go through ScaledMs() first.
bool StopFlag::Sleep(double ms)
{
    return SleepUntil(std::chrono::steady_clock::now() +
                      std::chrono::microseconds(int64_t(ms > 0 ? ms * 1000.0 : 0)));
}

bool StopFlag::SleepUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition makes the wait go on after a spurious wakeup or a Wake(); only Stop() ends it
    // early. On a flag already stopped it returns at once.
    m_cv.wait_until(lock, deadline, [this] { return m_stopped.load(); });
    return !m_stopped.load();
}

void StopFlag::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Remembered until a SleepUntilWoken() uses it up, so a wake that comes just before the
        // sleep is not lost.
        m_woken = true;
    }
    m_cv.notify_all();
}

// Returns true both for a wake and for the deadline, so the caller must look for itself what has
// changed; false means stopped.
bool StopFlag::SleepUntilWoken(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_until(lock, deadline, [this] { return m_stopped.load() || m_woken; });
    m_woken = false;
    return !m_stopped.load();
}

// A std::thread that is still joinable when destroyed ends the program, so the thread is stopped
// first.
Worker::~Worker()
{
    Stop();
}

// Ends any earlier run before starting the next. Each run gets a new flag, because a stopped one
// is not set back.
void Worker::Start(std::function<void(StopFlag&)> run)
{
    Stop();
    m_flag = std::make_shared<StopFlag>();
    // Set before the thread exists; otherwise a run that ends at once could have its false
    // overwritten.
    m_running = true;
    // The thread holds its own reference, so the flag outlives a later Start() that replaces
    // m_flag.
    auto flag = m_flag;
    m_thread = std::thread([this, flag, run = std::move(run)] {
        run(*flag);
        m_running = false;
    });
}

// Blocks until the run function returns, so that function has to watch its flag or sleep through
// it. Calling this again, or before any Start(), does nothing more.
void Worker::Stop()
{
    if (m_flag)
        m_flag->Stop();
    if (m_thread.joinable()) {
        // A thread cannot join itself.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();  // stop asked by the worker itself: it ends when it returns
        else
            m_thread.join();
    }
}

// A frame rate of zero or less falls back to 0.04 seconds per frame, as at 25 frames per second,
// and a bad play speed to 1.
Pacer::Pacer(double fps, double playSpeed)
    : m_interval(fps > 0 ? 1.0 / fps : 0.04), m_playSpeed(playSpeed > 0 ? playSpeed : 1.0)
{
}

void Pacer::SetPlaySpeed(double playSpeed)
{
    m_playSpeed = playSpeed > 0 ? playSpeed : 1.0;
}

// The next WaitNext() then takes the current time as its due time and returns without waiting.
void Pacer::Restart()
{
    m_started = false;
}

// Waits until the next frame is due and returns false if stopped meanwhile. The first call returns
// at once.
bool Pacer::WaitNext(StopFlag& stop)
{
    auto now = std::chrono::steady_clock::now();
    if (!m_started) {
        m_started = true;
        m_next = now;
    }
    // Worked out anew for each frame, so a change of play speed or simulation speed applies from
    // the next step. At 25 frames per second, play speed 2 and speed 1, the step is 20000
    // microseconds.
    auto step = std::chrono::microseconds(int64_t(m_interval * 1e6 / (m_playSpeed * Speed())));
    if (!stop.SleepUntil(m_next))
        return false;
    m_due = m_next;
    // Counts on from the planned time and not from the present, so small delays do not add up.
    m_next += step;
    // After a long stall, do not burst to catch up.
    if (m_next + std::chrono::seconds(1) < std::chrono::steady_clock::now())
        m_next = std::chrono::steady_clock::now();
    return true;
}

namespace {
std::mutex g_captureMutex;
// Atomic, so LogCapture() can leave without touching the mutex while logging is off.
std::atomic<bool> g_captureOn{false};
std::vector<CaptureEntry> g_captures;
}  // namespace

// Switching off discards what was collected, so a test must take the log first.
void SetCaptureLog(bool on)
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    g_captureOn = on;
    if (!on)
        g_captures.clear();
}

// The swap empties the log while handing it over, so each entry is returned once; logging stays as
// it was.
std::vector<CaptureEntry> TakeCaptureLog()
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    std::vector<CaptureEntry> out;
    out.swap(g_captures);
    return out;
}

void LogCapture(const std::string& feed, std::chrono::steady_clock::time_point due)
{
    if (!g_captureOn.load())
        return;
    using namespace std::chrono;
    // Both times are microseconds of the same steady clock, so now minus due is how late the frame
    // was. The present time is read before the lock, which keeps waiting for the mutex out of the
    // measurement.
    const int64_t dueUs = duration_cast<microseconds>(due.time_since_epoch()).count();
    const int64_t nowUs = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    std::lock_guard<std::mutex> lock(g_captureMutex);
    // Tested again under the lock, since logging may have been switched off and the list cleared
    // in between.
    if (g_captureOn)
        g_captures.push_back({feed, dueUs, nowUs});
}

}  // namespace devsim
