// The serialize library's class table and its exports (DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer, DllUnregisterServer, DllMain).
#include <framework/com_server.h>

#include "serial_from_file_filter.h"
#include "serial_to_file_filter.h"

namespace {

const framework::ClassTemplate kClasses[] = {
    {u"Serial to File", &serialize::CLSID_SerialToFile, &serialize::SerialToFileFilter::Create, nullptr,
     &serialize::SerialToFileFilter::kSetup},
    {u"Serial from file", &serialize::CLSID_SerialFromFile, &serialize::SerialFromFileFilter::Create, nullptr,
     &serialize::SerialFromFileFilter::kSetup},
};

}  // namespace

FRAMEWORK_COM_SERVER(kClasses)
