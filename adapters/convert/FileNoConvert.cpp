/*
 * Writes frames or raw bytes unchanged to a plain file. WriteFrame and InputData both pass through
 * Write and then AfterWrite, which flushes at intervals and turns the outcome into a result code.
 * Open must have succeeded first; after Close both refuse with CONVERT_NOT_OPEN.
 */
#include "adapters/convert/FileNoConvert.h"

#include <cerrno>

CFileNoConvert::~CFileNoConvert()
{
    Close();
}

int32_t CFileNoConvert::Open(const char *pathUtf8, bool)
{
    if (!pathUtf8)
        return CONVERT_NOT_OPEN;
    m_file.setFileName(QString::fromUtf8(pathUtf8));
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return CONVERT_NOT_OPEN;
    m_state = 1;
    m_writes = 0;
    return CONVERT_OK;
}

int32_t CFileNoConvert::Close()
{
    m_state = 2;
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
    return CONVERT_OK;
}

bool CFileNoConvert::Write(const uint8_t *data, int64_t length, bool *diskFull)
{
    // Cleared so that a value left by some earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    qint64 n = m_file.write(reinterpret_cast<const char *>(data), length);
    if (n == length)
        return true;
    *diskFull = errno == ENOSPC || errno == EDQUOT || m_file.error() == QFileDevice::ResourceError;
    return false;
}

int32_t CFileNoConvert::AfterWrite(bool ok, bool diskFull)
{
    // Counts calls, failed ones included, so calls 40, 80 and so on flush. QFile buffers its
    // writes, and a full disk may show up only here; a failed flush therefore turns a good write
    // into a failure.
    if (++m_writes % 40 == 0) {
        errno = 0;
        if (!m_file.flush()) {
            ok = false;
            diskFull = diskFull || errno == ENOSPC || errno == EDQUOT ||
                       m_file.error() == QFileDevice::ResourceError;
        }
    }
    if (ok)
        return CONVERT_OK;
    // The error has been read by now; clearing it lets the next call be judged on its own.
    m_file.unsetError();
    return diskFull ? CONVERT_DISK_FULL : CONVERT_NOT_OPEN;
}

int32_t CFileNoConvert::WriteFrame(const uint8_t *header, int32_t headerLength, int32_t, int32_t, int32_t,
                                   const ParserFrameInfo *frame)
{
    if (m_state == 2) {
        Close();
        return CONVERT_NOT_OPEN;
    }
    if (m_state == 0 || !m_file.isOpen())
        return CONVERT_NOT_OPEN;
    bool diskFull = false;
    bool ok = true;
    if (header && headerLength > 0)
        ok = Write(header, headerLength, &diskFull);
    // Left out when the header failed, so no payload follows a missing header.
    if (ok && frame && frame->payload && frame->payloadLength > 0)
        ok = Write(frame->payload, frame->payloadLength, &diskFull);
    return AfterWrite(ok, diskFull);
}

int32_t CFileNoConvert::InputData(const uint8_t *data, int32_t length, int32_t *written)
{
    if (written)
        *written = 0;
    if (m_state == 2) {
        Close();
        return CONVERT_NOT_OPEN;
    }
    if (m_state == 0 || !m_file.isOpen() || !data || length < 0)
        return CONVERT_NOT_OPEN;
    bool diskFull = false;
    bool ok = Write(data, length, &diskFull);
    int32_t result = AfterWrite(ok, diskFull);
    if (result == CONVERT_OK && written)
        *written = length;
    return result;
}
