#pragma once
// The operator's text of a cloud service result code, in the current language: a fixed table of
// translation keys, and "%1(%2)" with "Unknow error" and the code for any other code.

#include <QString>

namespace CloudResult {

QString ErrorCodeText(int code);

}  // namespace CloudResult
