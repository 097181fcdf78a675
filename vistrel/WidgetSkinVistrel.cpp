// The grid library's skin folders for the controls it shares with the client: those of its
// own resource object.
#include "widgets/WidgetSkin.h"

#include "vistrel/SplitConfig.h"

QString WidgetResourceFolder()
{
    return CSplitConfig::Instance()->m_strResourcePath;
}

QString WidgetQssFolder()
{
    return CSplitConfig::Instance()->m_strQssPath;
}
