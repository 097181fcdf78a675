#include "store/StoreText.h"

QString StoreTranslate(const char* key)
{
    return QString::fromUtf8(key);
}
