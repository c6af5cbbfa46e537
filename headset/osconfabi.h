#pragma once
// The calling interface of the headset audio chip's configuration library ("osConfLib").
// Shared by the program's binding and by the substitute library the project builds, so both
// sides agree on the entry points, the device descriptor and the buffer sizes.
#include <cstdint>

// One audio endpoint as the library reports it; passed back to it by value.
struct OsConfDevice {
    uint32_t id = 0;      // identifier chosen by the library
    uint32_t type = 0;    // endpoint type (1 speakers/headphones, 2 microphone, 4, 7, 12 other outputs)
    uint32_t opaque = 0;  // library's own use
    uint32_t state = 0;   // 1 = active
};

// Data-flow directions for GetDeviceCount / GetDeviceById.
inline constexpr int kOsConfFlowPlayback = 0;
inline constexpr int kOsConfFlowCapture = 1;

// PropertyControl operations.
inline constexpr int kOsConfRead = 0;
inline constexpr int kOsConfWrite = 1;

// Caller-owned buffers. A read reply is NUL-terminated narrow text that fits the buffer;
// "GetSupportFeature" may use the larger reply buffer.
inline constexpr unsigned kOsConfValueBufferSize = 1024;
inline constexpr unsigned kOsConfParamBufferSize = 1024;
inline constexpr unsigned kOsConfFeatureBufferSize = 2048;

extern "C" {
typedef int (*OsConfLibInitFn)();
typedef int (*OsConfCreateDeviceListFn)();
typedef int (*OsConfGetDeviceCountFn)(int flow, uint32_t* count);
typedef int (*OsConfGetDeviceByIdFn)(int flow, uint32_t index, OsConfDevice* device);
// value: address of the value buffer pointer; param: address of the parameter buffer pointer
// or null. Returns 0 on success.
typedef int (*OsConfPropertyControlFn)(OsConfDevice device, const wchar_t* property, unsigned char** value,
                                       unsigned char** param, int operation);
typedef int (*OsConfGenericFn)();
}

// Names looked up after loading. The first five are called; the rest are only resolved.
inline constexpr const char* kOsConfEntryNames[] = {
    "ConfLibInit",   "CreateDeviceList", "GetDeviceCount",
    "GetDeviceById", "PropertyControl",  "RegisterCallbackFunction",
    "ConfLibUnInit", "ShowAsioPanel",    "PlayTestSound",
    "StopTestSound", "CloseTestSound",
};
inline constexpr int kOsConfEntryCount = 11;
