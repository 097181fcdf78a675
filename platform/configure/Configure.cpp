/*
 * Keeps one set of configuration pages inside the client's host widget and passes the library's
 * calls on to it; Configure_Init must come before the calls that need pages, while the language
 * may be set earlier.
 */
#include "configure/Configure.h"

#include <QPointer>
#include <QWidget>

#include "configure/ConfigurePages.h"

namespace {

// Turns null by itself when the host deletes its children, so the checks below also hold after
// that.
QPointer<ConfigurePages> g_pages;
QString g_language;

}  // namespace

bool Configure_Language(const QString& languageFile)
{
    g_language = languageFile;
    if (g_pages)
        g_pages->SetLanguage(languageFile);
    return true;
}

bool Configure_Init(QWidget* host)
{
    if (!host)
        return false;
    delete g_pages.data();
    g_pages = new ConfigurePages(host);
    g_pages->SetLanguage(g_language);
    g_pages->setGeometry(host->rect());
    g_pages->show();
    return true;
}

bool Configure_SetCallbackFunc(ConfigureCfgCallback cfg, ConfigureUiCallback ui, void* user)
{
    if (!g_pages)
        return false;
    g_pages->SetCallbacks(cfg, ui, user);
    return true;
}

void Configure_IP(int addressMethod, const QString& address)
{
    if (g_pages)
        g_pages->SetDevice(addressMethod, address);
}

bool Configure_Refresh() { return g_pages && g_pages->Refresh(); }

bool Configure_MoveWindow(QRect* geometry, bool show)
{
    if (!g_pages || !geometry)
        return false;
    // The pages fill their host; the host's geometry in its parent only tells the size.
    g_pages->setGeometry(QRect(QPoint(0, 0), geometry->size()));
    g_pages->setVisible(show);
    return true;
}

void Configure_UpgradePos(int done, int total)
{
    if (g_pages)
        g_pages->SetProgress(done, total);
}

bool Configure_UnInit()
{
    // Cleared first, so that the destructor's StopPreview no longer calls into the client.
    if (g_pages)
        g_pages->SetCallbacks(nullptr, nullptr, nullptr);
    delete g_pages.data();
    return true;
}
