#pragma once
// The floating list of the last search's record files: one row a file, with play and download
// buttons. Every row refers to an entry of a result this dialog owns, so a later search that
// frees the store's entries leaves the rows intact.

#include <QDateTime>
#include <QString>

#include "logic/RecordQueryStore.h"
#include "pages/playback/PlaybackRecords.h"
#include "widgets/TitleDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class CCheckBoxHeaderView;
class CPlaybackMenuwnd;

class CSeachResultsDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CSeachResultsDialog(QWidget* parent = nullptr);

    void SetRecordSource(int source);
    int RecordSource() const { return m_nRecordSource; }
    void SetQueryPanel(const CPlaybackMenuwnd* panel) { m_pPanel = panel; }

    QTableWidget* Table() const { return m_pTable; }
    QLabel* SourceLabel() const { return m_pLabSource; }
    QLabel* QueryTimeLabel() const { return m_pLabTime; }
    QLabel* QueryChannelLabel() const { return m_pLabChannel; }
    QComboBox* ChannelCombo() const { return m_pCmbChannel; }
    QPushButton* PlaySelectedButton() const { return m_pBtnPlaySel; }
    QPushButton* DownSelectedButton() const { return m_pBtnDownSel; }
    CCheckBoxHeaderView* Header() const { return m_pHeader; }
    // The record a row shows; null outside the rows.
    const KX_Record_File_Info* RowRecord(int row) const;

signals:
    void sig_startfilePlayback(Series_Play_Info_t playInfo);
    void sig_ShowDevQueryResult();
    void sig_btnDownload_click();

public slots:
    void slot_HeardCheck(bool checked);
    void slot_setHeardCheck(int row, int column);
    void slot_InsertRecords(PlaybackRecords recordInfo);
    void slot_onSearched(int lID, int nChannel, QString str, int nSource);
    void slot_btnPlay();
    void slot_btnDown();
    void slot_Playselected();
    void slot_Downselected();
    void slot_ClearResult();
    void slot_onMultiChecked(bool checked);
    void slot_chanelListChange(int lDevID, int nChannel, QDateTime beg, QDateTime end, int nCurqurId);
    void slot_currentIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildRows();
    int RowOfButton(QObject* button) const;
    void Play(const QList<int>& rows, bool firstOnly);
    void Download(const QList<int>& rows);
    QList<int> CheckedRows() const;

    int m_nRecordSource = 0;
    QString m_strDevTime, m_strDevChannel, m_strLocalTime, m_strLocalChannel;
    PlaybackRecords m_Shown;   // what the rows show
    PlaybackRecords m_Local;   // the last local result
    const CPlaybackMenuwnd* m_pPanel = nullptr;

    QLabel* m_pLabSource = nullptr;
    QLabel* m_pLabTime = nullptr;
    QLabel* m_pLabChannel = nullptr;
    QComboBox* m_pCmbChannel = nullptr;
    QTableWidget* m_pTable = nullptr;
    QPushButton* m_pBtnPlaySel = nullptr;
    QPushButton* m_pBtnDownSel = nullptr;
    CCheckBoxHeaderView* m_pHeader = nullptr;
};
