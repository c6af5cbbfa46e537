// A deliberately faulty audio configuration library for the binding's tests. One source, built
// several times with different definitions:
//   VARIANT_INIT_RESULT     value ConfLibInit returns (0 = success)
//   VARIANT_FEATURES        reply of "GetSupportFeature"
//   VARIANT_NO_PROPERTY     leave out PropertyControl (the binding must refuse the library)
// Both endpoints exist (playback type 1, capture type 2); every other read answers "0" and
// every write succeeds.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "headset/osconfabi.h"

#define VARIANT_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef VARIANT_INIT_RESULT
#define VARIANT_INIT_RESULT 0
#endif
#ifndef VARIANT_FEATURES
#define VARIANT_FEATURES "131072,0,0,0,0,0,0"
#endif

VARIANT_EXPORT int ConfLibInit()
{
    return VARIANT_INIT_RESULT;
}
VARIANT_EXPORT int CreateDeviceList()
{
    return 0;
}

VARIANT_EXPORT int GetDeviceCount(int, uint32_t* count)
{
    *count = 1;
    return 0;
}

VARIANT_EXPORT int GetDeviceById(int flow, uint32_t, OsConfDevice* device)
{
    *device = flow == kOsConfFlowPlayback ? OsConfDevice{1, 1, 0, 1} : OsConfDevice{2, 2, 0, 1};
    return 0;
}

#ifndef VARIANT_NO_PROPERTY
VARIANT_EXPORT int PropertyControl(OsConfDevice, const wchar_t* property, unsigned char** value, unsigned char**,
                                   int operation)
{
    if (operation != kOsConfRead) return 0;
    const char* reply = std::wcscmp(property, L"GetSupportFeature") == 0 ? VARIANT_FEATURES : "0";
    std::snprintf(reinterpret_cast<char*>(*value), kOsConfValueBufferSize, "%s", reply);
    return 0;
}
#endif
