/*
 * Translates UTF-8 keys through the client's shared language object.
 */
#include "store/StoreText.h"

#include "core/InitLanguage.h"

QString StoreTranslate(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}
