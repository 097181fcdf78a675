#pragma once
// The channels the backup program records: a flow of tiles (device name and channel number),
// filled from backup.xml, grown by double-clicks and drops from the device tree, shrunk by each
// tile's delete button, and written back to backup.xml by Save.

#include <QList>
#include <QWidget>

class FlowLayout;
class QFrame;
class QLabel;
class QMimeData;
class QPushButton;

struct BackupChannelEntry
{
    int devId = 0;
    int channelNo = 0;     // from 0, as the device tree gives it
    int channelType = 2;   // 2 a video channel, 3 a port
};

class CChannelItem : public QWidget
{
    Q_OBJECT
public:
    explicit CChannelItem(QWidget* parent = nullptr);
    void SetName(const QString& text);

    int m_devId = 0;
    int m_channelNo = 0;

    QFrame* border = nullptr;
    QPushButton* btnpic = nullptr;
    QLabel* label = nullptr;
    QPushButton* btnDelete = nullptr;

signals:
    void sig_delete();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitName();
    QString m_strName;
};

class CChannelWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CChannelWidget(QWidget* parent = nullptr);

    void LoadChannels();
    void InsertChannel(int devId, int channelNo);
    // Writes the list into the store and saves backup.xml; emits sig_save only when the file
    // was written (a message tells when it was not). Returns whether it was written.
    bool SaveChannels();

    const QList<BackupChannelEntry>& Entries() const { return m_entries; }
    const QList<CChannelItem*>& Tiles() const { return m_tiles; }

signals:
    void sig_save();

public slots:
    void slot_Delete();
    bool bExitChannel(int ndevid, int nchannelno);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool AddTile(int devId, int channelNo, int channelType);
    static bool AcceptsDrag(const QMimeData* data, bool hasSource);

    FlowLayout* m_flow = nullptr;
    QList<CChannelItem*> m_tiles;
    QList<BackupChannelEntry> m_entries;
};
