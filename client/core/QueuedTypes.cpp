#include "core/QueuedTypes.h"

#include "logic/ConfigRecords.h"
#include "logic/RecordResult.h"

#include "logic/LogicMsg.h"
#include "adapters/common/ZelkApi.h"

#include <QMetaType>

namespace {

QList<QByteArray> g_Names;

template <typename T>
void Register(const char* pszName)
{
    // Qt stores the normalised spelling ("LOGININFO " becomes "LOGININFO", "LOGININFO &"
    // becomes "LOGININFO&"); signals are matched by that spelling too.
    qRegisterMetaType<T>(pszName);
    g_Names.append(QByteArray(pszName));
}

} // namespace

void RegisterQueuedSignalTypes()
{
    g_Names.clear();
    Register<Inner_Msg_t>("Inner_Msg_t");
    Register<Inner_Msg_t>("Inner_Msg_t&");
    Register<KX_Record_Result_Info>("KX_Record_Result_Info");
    Register<KX_Record_Result_Info>("KX_Record_Result_Info&");
    Register<LOGININFO>("LOGININFO ");
    Register<LOGININFO>("LOGININFO &");
    Register<KX_NET_CONFIGURE>("KX_NET_CONFIGURE");
    Register<KX_NET_CONFIGURE>("KX_NET_CONFIGUREo&");
    // The reference form as signals actually spell it; the name above alone would match none.
    Register<KX_NET_CONFIGURE>("KX_NET_CONFIGURE&");
    Register<KX_CONFIG_NET_COMMON>("KX_CONFIG_NET_COMMON");
    Register<KX_CONFIG_NET_COMMON>("KX_CONFIG_NET_COMMON&");
}

QList<QByteArray> QueuedSignalTypeNames()
{
    return g_Names;
}
