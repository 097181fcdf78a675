#pragma once
// The device list file: every stored device as one "Device" element of a "DeviceList"
// document, the password enciphered with the device's user name as prefix. The export walks
// the store in its order; the import reads the elements into records ready to be stored
// (password in the stored, enciphered form) and never touches the store itself.

#include <QString>

#include <cstdint>
#include <vector>

#include "store/DeviceRecord.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace devicelist {

// A number read by C atol rules (blanks, sign, digits up to the first other character, 0
// without digits), saturated to the signed 32-bit range.
int32_t ReadNumber(const char* text);

// Builds the document of every stored device.
void BuildDocument(tinyxml2::XMLDocument& doc);
// Writes the document atomically; false (with the reason) when the file was not written.
bool Export(const QString& path, QString* error = nullptr);

// Reads the file: false when it cannot be loaded or parsed or has no top-level "DeviceList".
// Elements with a value longer than its record field are skipped.
bool Read(const QString& path, std::vector<CDeviceRecord>* out);

}  // namespace devicelist
