// Compiled into each updater program with that program's build settings.
#include "updater/MireoUpdata.h"
#include "updater/UpdateTrust.h"

#ifndef MIREO_UPDATE_PUBLIC_KEY
#define MIREO_UPDATE_PUBLIC_KEY ""
#endif
#ifndef MIREO_UPDATE_HOST
#define MIREO_UPDATE_HOST "localhost"
#endif

// A host from the environment, read at run time, wins over the compiled-in one, which serves when
// the variable is unset or empty. The key comes from the build alone.
UpdaterConfig BuildUpdaterConfig()
{
    UpdaterConfig config;
    config.strHost = qEnvironmentVariable("MIREO_UPDATE_HOST");
    if (config.strHost.isEmpty())
        config.strHost = QStringLiteral(MIREO_UPDATE_HOST);
    config.publicKey = PublicKeyFromHex(QStringLiteral(MIREO_UPDATE_PUBLIC_KEY));
    return config;
}
