#pragma once
// Sort-and-filter proxy of a device list that keeps the rows whose filter text holds one of the
// chosen kind letters: 1 "R", 2 "E", 4 "D", 8 "C". Other bits are ignored; with no kind chosen
// no row is kept.

#include <QSortFilterProxyModel>

class CMyDeviceFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CMyDeviceFilterModel(QObject* parent = nullptr);

    void SetKindFilter(int kinds);
    // The pattern the last SetKindFilter made ("[RE]" for 1 | 2).
    QString KindPattern() const { return m_pattern; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_pattern;
};
