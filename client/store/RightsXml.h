#pragma once
// Pieces shared by the user and role stores (and the saved views store's search).

#include <QMap>
#include <QString>

#include <tinyxml2.h>

#include <functional>

namespace rightsxml {

// Value of the attribute, empty when the element or the attribute is missing.
QString Attr(const tinyxml2::XMLElement* element, const char* name);
// For each child element of the root, in document order, the search of
// XMLRoleInfo::FindElement; the first hit.
tinyxml2::XMLElement* FindInRoot(tinyxml2::XMLDocument& doc, const char* element,
                                 const char* attribute, const QString& value);
// MaxID's "value" as a number (0 when missing or not a number).
int ReadMaxId(tinyxml2::XMLDocument& doc);
// Visits the entry elements with ids 1 to MaxID in id order (for each id the first such element
// in document order), reading the document once; the visit may delete the element it is given.
void ForEachById(tinyxml2::XMLDocument& doc, const char* entry,
                 const std::function<void(const QString& id, tinyxml2::XMLElement* e)>& visit);
// id -> right of every child element.
QMap<QString, QString> ReadChannelRights(const tinyxml2::XMLElement* element);
// Removes every child, then appends one "chnl" per entry in key order.
void WriteChannelRights(tinyxml2::XMLElement* element, const QMap<QString, QString>& rights);
// Builds declaration, root, MaxID value "0" and an empty list element.
void BuildDefault(tinyxml2::XMLDocument& doc, const char* root, const char* list);
// Loads the file at path for an addition and appends a new entry element to the list under
// the root, with the next id taken from MaxID ("0" when the file has no MaxID). A missing
// file, or a broken one once set aside, starts as the default file. nullptr (the document not
// changed, the reason in *error when given) when a broken file could not be moved, the file has
// no list element, or no id is left (MaxID at the largest id or below 0).
tinyxml2::XMLElement* AppendWithNextId(tinyxml2::XMLDocument& doc, const QString& path,
                                       const char* root, const char* list, const char* entry,
                                       QString* error = nullptr);
// The menu-right mask of a stored form (0 when it cannot be deciphered).
int DecipherMask(const QString& stored, const QString& prefix);
// The stored form of a mask; empty when it cannot be enciphered (reads back as mask 0).
QString EncipherMask(int mask, const QString& prefix);

}  // namespace rightsxml
