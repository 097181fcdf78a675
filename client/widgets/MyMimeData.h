#pragma once
// The one drag payload of the client: the dragged view item and a tag (the payload's text)
// that names the kind of source. Receivers recognise it by hasFormat("mydata") and read
// the item directly; the format carries no bytes and is not listed by formats().
// Built into the grid library from this same source: both copies keep this field order,
// and receivers never qobject_cast across copies.

#include <QMimeData>
#include <QStringList>

class MyMimeData : public QMimeData
{
    Q_OBJECT
public:
    static constexpr const char* kFormat = "mydata";

    MyMimeData();

    // Trees store their QTreeWidgetItem, the e-map picture list its QListWidgetItem; the
    // tag tells which. Not owned. Null when the item was deleted during the drag.
    void SetItem(void* pItem) { item = pItem; }
    void* GetItem() const { return item; }

    bool hasFormat(const QString& mimeType) const override;

private:
    void* item = nullptr;
    QStringList formatList;
};
