#include "pages/devices/MyDeviceFilterModel.h"

#include <QRegExp>

CMyDeviceFilterModel::CMyDeviceFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void CMyDeviceFilterModel::SetKindFilter(int kinds)
{
    static const struct { int bit; char letter; } kLetters[] = {{1, 'R'}, {2, 'E'}, {4, 'D'}, {8, 'C'}};
    QString letters;
    for (const auto& k : kLetters) {
        if (kinds & k.bit)
            letters += QLatin1Char(k.letter);
    }
    m_pattern = QLatin1Char('[') + letters + QLatin1Char(']');
    setFilterRegExp(QRegExp(m_pattern, Qt::CaseSensitive, QRegExp::RegExp));
}

bool CMyDeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // "[]" is no valid class: no kind chosen keeps nothing rather than whatever the engine makes of it.
    if (m_pattern == QLatin1String("[]"))
        return false;
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}
