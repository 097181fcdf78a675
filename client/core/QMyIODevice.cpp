/*
 * Hands written blocks to a callback during the write call itself and stores nothing, so the data
 * pointer is passed on without a copy.
 */
#include "core/QMyIODevice.h"

#include <climits>

QMyIODevice::QMyIODevice(QObject* parent)
    : QIODevice(parent)
{
}

void QMyIODevice::SetCallback(MyIODataCallback callback, void* user)
{
    m_callback = callback;
    m_user = user;
}

bool QMyIODevice::open(OpenMode mode)
{
    return QIODevice::open(mode);
}

void QMyIODevice::close()
{
    QIODevice::close();
}

qint64 QMyIODevice::readData(char*, qint64)
{
    return 0;
}

qint64 QMyIODevice::writeData(const char* data, qint64 len)
{
    if (m_callback && m_user && data && len > 0) {
        // The callback takes a 32-bit length: hand a huge block over in pieces.
        qint64 done = 0;
        while (done < len) {
            const qint64 left = len - done;
            // 3000000000 bytes go out as 2147483647 and then 852516353.
            const int piece = left > INT_MAX ? INT_MAX : static_cast<int>(left);
            m_callback(data + done, piece, m_user);
            done += piece;
        }
    }
    return len;
}
