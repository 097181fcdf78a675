// A plain-file converter: frames are written as their private header followed by the
// payload, raw input unchanged. Every 40th write flushes the file.
#pragma once

#include "adapters/convert/DecodeConvert.h"

#include <QFile>

class CFileNoConvert : public CDecodeConvert
{
public:
    CFileNoConvert() = default;
    ~CFileNoConvert() override;

    int32_t Open(const char *pathUtf8, bool ownParser) override;
    int32_t Close() override;
    int32_t WriteFrame(const uint8_t *header, int32_t headerLength, int32_t width, int32_t height,
                       int32_t frameRate, const ParserFrameInfo *frame) override;
    int32_t InputData(const uint8_t *data, int32_t length, int32_t *written) override;

private:
    // Writes bytes; false when they did not all reach the file. *diskFull tells why.
    bool Write(const uint8_t *data, int64_t length, bool *diskFull);
    int32_t AfterWrite(bool ok, bool diskFull);

    QFile m_file;
    int m_writes = 0;
    int m_state = 0;  // 0 not open, 1 open, 2 closed
};
