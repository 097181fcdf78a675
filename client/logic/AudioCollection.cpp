/*
 * Feeds sound from the default input device, or from a raw file in its place, to one user
 * callback. Open and Close run the slots directly on the owner's thread and through blocking
 * signals from other threads. Both sources write into the same QMyIODevice, whose callback is set
 * to Forward, and Forward calls the user's function. While m_open is set, a second open is
 * refused; closing undoes whichever source was started.
 */
#include "logic/AudioCollection.h"

#include "core/QMyIODevice.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioInput>
#include <QFile>
#include <QMetaType>
#include <QThread>
#include <QTimer>

// Qt has to know these types by id to carry them as arguments of a queued signal.
Q_DECLARE_METATYPE(fAudioRecordCallBack)
Q_DECLARE_METATYPE(bool*)

namespace {

// 20 ms of 8000 Hz mono 16-bit PCM, and the most of a capture file that is read.
constexpr int kFileBlockBytes = 320;
// 320 bytes are 160 samples of two bytes, and 160 / 8000 s is 20 ms, so the block size and this
// period must change together.
constexpr int kFileBlockMs = 20;
constexpr qint64 kFileMaxBytes = 64 << 20;

QAudioFormat CaptureFormat()
{
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setCodec(QStringLiteral("audio/pcm"));
    return f;
}

}  // namespace

CAudioCollection* CAudioCollection::GetInstance()
{
    // The instance is never deleted. The thread of the first call owns it and must run an event
    // loop, or Open and Close from other threads would wait forever.
    static CAudioCollection* instance = new CAudioCollection;
    return instance;
}

CAudioCollection::CAudioCollection(QObject* parent)
    : QObject(parent), m_device(new QMyIODevice(this))
{
    qRegisterMetaType<fAudioRecordCallBack>("fAudioRecordCallBack");
    qRegisterMetaType<bool*>("bool*");
    // Blocking matters beyond the order of calls: the signal carries a pointer to a local variable
    // of Open, which must still exist when the slot writes to it.
    connect(this, &CAudioCollection::sig_OpenAudioRecord, this, &CAudioCollection::slot_OpenAudioRecord,
            Qt::BlockingQueuedConnection);
    connect(this, &CAudioCollection::sig_CloseAudioRecord, this, &CAudioCollection::slot_CloseAudioRecord,
            Qt::BlockingQueuedConnection);
}

CAudioCollection::~CAudioCollection()
{
    slot_CloseAudioRecord();
}

bool CAudioCollection::Open(fAudioRecordCallBack callback, int32_t bitsPerSample, int32_t sampleRate,
                            int32_t blockLength, int32_t reserved, void* user)
{
    bool result = false;
    // On the owner's thread a blocking queued call would wait for itself.
    if (QThread::currentThread() == thread())
        slot_OpenAudioRecord(callback, bitsPerSample, sampleRate, blockLength, reserved, user, &result);
    else
        emit sig_OpenAudioRecord(callback, bitsPerSample, sampleRate, blockLength, reserved, user, &result);
    return result;
}

void CAudioCollection::Close()
{
    if (QThread::currentThread() == thread())
        slot_CloseAudioRecord();
    else
        emit sig_CloseAudioRecord();
}

bool CAudioCollection::IsOpen() const
{
    return m_open;
}

void CAudioCollection::slot_ReadBuffer()
{
}

// Here user is the CAudioCollection given to SetCallback; the caller's own pointer is m_user.
void CAudioCollection::Forward(const char* data, int length, void* user)
{
    CAudioCollection* self = static_cast<CAudioCollection*>(user);
    if (self->m_callback)
        self->m_callback(reinterpret_cast<const uint8_t*>(data), length, self->m_user);
}

void CAudioCollection::slot_OpenAudioRecord(fAudioRecordCallBack callback, int, int, int, int, void* user,
                                            bool* result)
{
    if (result)
        *result = false;
    if (m_open)
        return;
    const QByteArray file = qgetenv("MIREO_CAPTURE_PCM");
    if (!file.isEmpty()) {
        // A named file that cannot be used fails the open; the microphone is not tried instead.
        if (!OpenCaptureFile(QString::fromLocal8Bit(file)))
            return;
        // The timer is already running, but it cannot fire before this slot returns to the event
        // loop, so the first block finds the callback set.
        m_callback = callback;
        m_user = user;
        m_open = true;
        if (result)
            *result = true;
        return;
    }
    const QAudioFormat format = CaptureFormat();
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultInputDevice();
    if (info.isNull() || !info.isFormatSupported(format))
        return;  // nothing suitable: nothing opened
    if (!m_device->open(QIODevice::ReadWrite | QIODevice::Truncate))
        return;
    m_callback = callback;
    m_user = user;
    m_device->SetCallback(&CAudioCollection::Forward, this);
    m_input = new QAudioInput(info, format, this);
    m_input->start(m_device);
    m_open = true;
    if (result)
        *result = true;
}

void CAudioCollection::slot_CloseAudioRecord()
{
    if (!m_open)
        return;
    // Detached before the sources stop, so that late data no longer reaches the user's callback.
    m_device->SetCallback(nullptr, nullptr);
    if (m_fileTimer) {
        m_fileTimer->stop();
        delete m_fileTimer;
        m_fileTimer = nullptr;
        m_filePcm.clear();
    }
    if (m_input) {
        m_input->stop();
        delete m_input;
        m_input = nullptr;
    }
    m_open = false;
    m_device->close();
    m_callback = nullptr;
    m_user = nullptr;
}

bool CAudioCollection::OpenCaptureFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    m_filePcm = f.read(kFileMaxBytes);
    // An empty file is refused because WriteFileBlock takes a remainder by the file's size.
    if (m_filePcm.isEmpty() || !m_device->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        m_filePcm.clear();
        return false;
    }
    m_filePos = 0;
    m_device->SetCallback(&CAudioCollection::Forward, this);
    m_fileTimer = new QTimer(this);
    m_fileTimer->setTimerType(Qt::PreciseTimer);
    connect(m_fileTimer, &QTimer::timeout, this, &CAudioCollection::WriteFileBlock);
    m_fileTimer->start(kFileBlockMs);
    return true;
}

void CAudioCollection::WriteFileBlock()
{
    QByteArray block(kFileBlockBytes, Qt::Uninitialized);
    for (char& c : block) {
        c = m_filePcm.at(m_filePos);
        // Blocks run across the end of the file: with 500 bytes, the second block takes bytes 320
        // to 499 and then 0 to 139.
        m_filePos = (m_filePos + 1) % m_filePcm.size();
    }
    m_device->write(block);
}
