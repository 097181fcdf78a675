#pragma once
// Microphone capture over the platform's audio input: mono 16-bit PCM at 8000 Hz from the default
// input device, every captured block handed to a callback of the player libraries' capture shape.
// Open and close run on the thread that owns the object; other threads wait for them there.
// Where MIREO_CAPTURE_PCM names a raw PCM file in that format, it takes the microphone's place
// (as in the player's capture): one 20 ms block at a time, looped at its end.

#include "adapters/common/PlayApi.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

class QAudioInput;
class QTimer;
class QMyIODevice;

class CAudioCollection : public QObject
{
    Q_OBJECT
public:
    // The process-wide instance, created by the first call on the calling thread.
    static CAudioCollection* GetInstance();

    explicit CAudioCollection(QObject* parent = nullptr);
    ~CAudioCollection() override;

    // True when capture started. bitsPerSample, sampleRate, blockLength and reserved are not
    // used: the format is fixed. False when already open or when no input device takes the format.
    bool Open(fAudioRecordCallBack callback, int32_t bitsPerSample, int32_t sampleRate, int32_t blockLength,
              int32_t reserved, void* user);
    void Close();
    bool IsOpen() const;

signals:
    void sig_OpenAudioRecord(fAudioRecordCallBack callback, int bitsPerSample, int sampleRate, int blockLength,
                             int reserved, void* user, bool* result);
    void sig_CloseAudioRecord();

public slots:
    void slot_ReadBuffer();
    void slot_OpenAudioRecord(fAudioRecordCallBack callback, int bitsPerSample, int sampleRate, int blockLength,
                              int reserved, void* user, bool* result);
    void slot_CloseAudioRecord();

private:
    static void Forward(const char* data, int length, void* user);
    bool OpenCaptureFile(const QString& path);
    void WriteFileBlock();

    QMyIODevice* m_device;
    QAudioInput* m_input = nullptr;
    QTimer* m_fileTimer = nullptr;
    QByteArray m_filePcm;
    int m_filePos = 0;
    bool m_open = false;
    fAudioRecordCallBack m_callback = nullptr;
    void* m_user = nullptr;
};
