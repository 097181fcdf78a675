#pragma once
// A write-only device that forwards every block written into it to a callback
// (the sink of the microphone capture). Nothing can be read from it.

#include <QIODevice>

typedef void (*MyIODataCallback)(const char* data, int len, void* user);

class QMyIODevice : public QIODevice
{
    Q_OBJECT
public:
    explicit QMyIODevice(QObject* parent = nullptr);

    // A null pair switches the forwarding off.
    void SetCallback(MyIODataCallback callback, void* user);

    bool open(OpenMode mode) override;
    void close() override;

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    // Forwards when both callback and user value are set; always reports the full length,
    // so the writer never sees a short write.
    qint64 writeData(const char* data, qint64 len) override;

private:
    MyIODataCallback m_callback = nullptr;
    void* m_user = nullptr;
};
