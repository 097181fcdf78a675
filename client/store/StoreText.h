// UI texts that the store writes into its files or hands out (the root organization's name,
// default channel names, the cloud organizations' names).
#pragma once

#include <QString>

QString StoreTranslate(const char* key);
