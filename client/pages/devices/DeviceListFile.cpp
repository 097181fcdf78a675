/*
 * Converts between the device store and an XML device list. Export has BuildDocument walk the
 * store into a document and then writes that document to disk; Read goes the other way and hands
 * finished records to its caller. The two share only the element and attribute names, so a name
 * changed in BuildDocument must change in Read as well. Passwords are deciphered and enciphered
 * again in both directions with the user name as part of the cipher, so a record's user name has
 * to be known before its password is handled.
 */
#include "pages/devices/DeviceListFile.h"

#include <tinyxml2.h>

#include <climits>
#include <cstring>

#include "core/PasswordCipher.h"
#include "store/ConfigStore.h"
#include "store/StoreXmlFile.h"

namespace devicelist {

namespace {

// "szPassWord" texts longer than this are not read (200 hexadecimal digits of cipher text).
constexpr size_t kMaxPasswordDigits = 200;

// The length stops at the first zero byte or at size, so a field filled to its last byte without a
// terminator is not read past its end.
QByteArray Field(const char* text, size_t size) { return QByteArray(text, static_cast<int>(strnlen(text, size))); }

// Copies an attribute into a record field; false when it does not fit (with its zero).
bool TakeText(const tinyxml2::XMLElement* e, const char* name, char* dst, size_t size)
{
    // Clearing the whole field first makes an absent attribute an empty text and leaves zeros
    // behind a short one, so the copy below needs no terminator of its own.
    std::memset(dst, 0, size);
    const char* v = e->Attribute(name);
    if (!v)
        return true;
    const size_t n = std::strlen(v);
    if (n >= size)
        return false;
    std::memcpy(dst, v, n);
    return true;
}

int32_t TakeNumber(const tinyxml2::XMLElement* e, const char* name)
{
    // An absent attribute gives -1, while one that is present but holds no digits gives 0 through
    // ReadNumber.
    const char* v = e->Attribute(name);
    return v ? ReadNumber(v) : -1;
}

}  // namespace

int32_t ReadNumber(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    // The sum may reach 2147483648, one above INT32_MAX, because "-2147483648" is a valid value.
    // Beyond that the remaining digits are passed over without being added, so a text of any
    // length cannot overflow the sum. "2147483648" without a sign ends as 2147483647, and
    // "-99999999999" as -2147483648.
    long long value = 0;
    bool saturated = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (!saturated) {
            value = value * 10 + (*p - '0');
            if (value > static_cast<long long>(INT32_MAX) + 1)
                saturated = true;
        }
    }
    if (negative) {
        value = -value;
        if (saturated || value < INT32_MIN)
            return INT32_MIN;
        return static_cast<int32_t>(value);
    }
    if (saturated || value > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

void BuildDocument(tinyxml2::XMLDocument& doc)
{
    doc.Clear();
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("DeviceList");
    doc.InsertEndChild(root);
    CConfigStore* store = CConfigStore::GetInstance();
    // Without a store the document still has its root element, just with no devices in it.
    if (!store)
        return;
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        // The loop works on a copy, so the store's record can be released at once and is not
        // touched again.
        CDeviceRecord r(*d);
        d->Release();
        tinyxml2::XMLElement* e = doc.NewElement("Device");
        const QByteArray user = Field(r.UserName, sizeof r.UserName);
        e->SetAttribute("Model", r.bIp);
        e->SetAttribute("devcFac", r.DevFac);
        e->SetAttribute("devcType", r.DevType);
        e->SetAttribute("szMac", Field(r.MAC, sizeof r.MAC).constData());
        e->SetAttribute("szDevName", r.DevNameText().c_str());
        e->SetAttribute("szDevIP", r.AdressText().c_str());
        e->SetAttribute("dwPort", static_cast<unsigned>(static_cast<uint32_t>(r.Port)));
        e->SetAttribute("szUserName", user.constData());
        // The store keeps the enciphered form; the file's form is the same cipher of the
        // password as entered, so it is deciphered and enciphered again under the file's rule.
        char plain[kMaxStoredPasswordDigits + 1] = {};
        // A password that cannot be deciphered is treated as empty, so the device is still
        // exported.
        const QByteArray stored = Field(r.PassWord, sizeof r.PassWord);
        if (!stored.isEmpty() && !DecryptPassword(stored.constData(), plain, user.constData()))
            plain[0] = '\0';
        char cipher[256] = {};
        if (!EncryptPassword(plain, cipher, user.constData()))
            cipher[0] = '\0';
        std::memset(plain, 0, sizeof plain);
        e->SetAttribute("szPassWord", cipher);
        e->SetAttribute("NetMode", r.NetMode);
        root->InsertEndChild(e);
    }
}

bool Export(const QString& path, QString* error)
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return false;
    }
    tinyxml2::XMLDocument doc;
    BuildDocument(doc);
    return SaveXmlFile(doc, path, error);
}

bool Read(const QString& path, std::vector<CDeviceRecord>* out)
{
    // Cleared before the first check, so a failed read leaves an empty list and not the caller's
    // earlier records.
    out->clear();
    if (path.isEmpty())
        return false;
    tinyxml2::XMLDocument doc;
    if (LoadXmlFile(doc, path) != XmlLoadState::Loaded)
        return false;
    const tinyxml2::XMLElement* list = doc.FirstChildElement("DeviceList");
    if (!list)
        return false;
    for (const tinyxml2::XMLElement* e = list->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device")) {
        CDeviceRecord r;
        r.Clear();
        bool fits = true;
        char address[sizeof r.Adress] = {};
        char name[sizeof r.DevName] = {};
        r.bIp = TakeNumber(e, "Model");
        // The results are gathered with &= so each text is still read after one has failed; the
        // decision to drop the element falls once, below.
        fits &= TakeText(e, "szDevName", name, sizeof name);
        fits &= TakeText(e, "szDevIP", address, sizeof address);
        fits &= TakeText(e, "szMac", r.MAC, sizeof r.MAC);
        r.Port = TakeNumber(e, "dwPort");
        r.NetMode = TakeNumber(e, "NetMode");
        fits &= TakeText(e, "szUserName", r.UserName, sizeof r.UserName);
        const char* cipher = e->Attribute("szPassWord");
        r.DevFac = TakeNumber(e, "devcFac");
        r.DevType = TakeNumber(e, "devcType");
        // Only this element is dropped; the loop goes on with the next device.
        if (!fits)
            continue;
        std::memcpy(r.DevName, name, sizeof name);
        r.SetAdress(address, sizeof address);
        // A malformed or foreign password form imports the device without a password.
        char plain[sizeof r.PassWord] = {};
        // The length is tested before deciphering because DecryptPassword is given no buffer size.
        // r.UserName must already be filled here, since the cipher depends on it.
        if (cipher && std::strlen(cipher) <= kMaxPasswordDigits && DecryptPassword(cipher, plain, r.UserName) && plain[0]) {
            if (!EncryptPassword(plain, r.PassWord, r.UserName))
                r.PassWord[0] = '\0';
        }
        std::memset(plain, 0, sizeof plain);
        // BuildDocument writes no OrgID, so there is nothing to restore and each imported record
        // starts with 0.
        r.OrgID = 0;
        out->push_back(r);
    }
    return true;
}

}  // namespace devicelist
