// The client's skin folders for the shared controls: those of its application context.
#include "widgets/WidgetSkin.h"

#include "core/AppContext.h"

QString WidgetResourceFolder()
{
    return CAppContext::GetInstance()->m_Settings.m_strSkinPath;
}

QString WidgetQssFolder()
{
    return CAppContext::GetInstance()->m_Settings.m_strQssPath;
}
