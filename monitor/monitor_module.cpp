// The monitor library's class table and its exports (DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer, DllUnregisterServer, DllMain).
#include <framework/com_server.h>

#include "monitor_filter.h"

namespace {

const framework::ClassTemplate kClasses[] = {
    {u"Tarn Monitor", &monitor::CLSID_TarnMonitor, &monitor::MonitorFilter::Create, nullptr,
     &monitor::MonitorFilter::kSetup},
};

}  // namespace

FRAMEWORK_COM_SERVER(kClasses)
