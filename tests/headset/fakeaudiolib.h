/*
 * Stands in for the audio library by recording each property call and answering it from tables
 * that a test fills in beforehand. A read copies its reply text into the caller's buffer and fails
 * when the table has none; a write succeeds unless a result is listed for it. Device lists and the
 * initialisation result are plain members, so a test sets them before it runs start-up or chooses
 * endpoints. Afterwards it inspects calls, or the filtered copy from writes(), in the order the
 * calls were made.
 */
#pragma once
// An in-process audio library that records every call and answers from tables.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "headset/audiolibrary.h"

struct FakeAudioCall {
    std::string property;
    int operation = 0;
    bool playback = false;
    unsigned char value[8] = {};
    std::vector<int32_t> param;  // first three words, when a parameter was given
    // The library passes integers and floats as raw bytes in one buffer, so the test must pick the
    // accessor that matches the property. memcpy avoids alignment and aliasing trouble.
    int32_t intValue() const
    {
        int32_t v;
        std::memcpy(&v, value, 4);
        return v;
    }
    float floatValue() const
    {
        float v;
        std::memcpy(&v, value, 4);
        return v;
    }
};

class FakeAudioLib : public IAudioConfLib {
public:
    std::vector<OsConfDevice> playbackDevices{{1, 1, 0, 1}};
    std::vector<OsConfDevice> captureDevices{{2, 2, 0, 1}};
    int initResult = 0;
    // With 131072 as the first item the voice changer counts as available.
    std::map<std::string, std::string> replies{{"GetSupportFeature", "131072,0,0,0,0,0,0"}};  // reads not listed fail
    std::map<std::string, int> writeResults;  // writes not listed succeed
    std::vector<FakeAudioCall> calls;

    int confLibInit() override { return initResult; }
    int createDeviceList() override { return 0; }
    int getDeviceCount(int flow, uint32_t* count) override
    {
        *count = static_cast<uint32_t>((flow == 0 ? playbackDevices : captureDevices).size());
        return 0;
    }
    int getDeviceById(int flow, uint32_t index, OsConfDevice* device) override
    {
        const auto& list = flow == 0 ? playbackDevices : captureDevices;
        if (index >= list.size()) return 1;
        *device = list[index];
        return 0;
    }
    int propertyControl(const OsConfDevice& device, const wchar_t* property, unsigned char** value,
                        unsigned char** param, int operation) override
    {
        FakeAudioCall call;
        // Property names are plain ASCII, so dropping the upper bytes loses nothing.
        for (const wchar_t* p = property; *p; ++p) call.property.push_back(static_cast<char>(*p));
        call.operation = operation;
        // Type 2 is the capture type; any other counts as playback.
        call.playback = device.type != 2;
        // Copied before a read overwrites the buffer with its reply.
        std::memcpy(call.value, *value, sizeof call.value);
        if (param) {
            call.param.resize(3);
            // Takes three 32-bit words, so a caller that passes a parameter must supply at least
            // 12 bytes.
            std::memcpy(call.param.data(), *param, 12);
        }
        // Recorded before the result is decided, so refused calls show up in calls and writes()
        // too.
        calls.push_back(call);
        if (operation == kOsConfWrite) {
            auto it = writeResults.find(call.property);
            return it == writeResults.end() ? 0 : it->second;
        }
        auto it = replies.find(call.property);
        if (it == replies.end()) return 1;
        // No terminator is copied, and the reply must not be longer than the caller's buffer.
        std::memcpy(*value, it->second.data(), it->second.size());  // the caller zeroed the buffer
        return 0;
    }

    std::vector<FakeAudioCall> writes() const
    {
        std::vector<FakeAudioCall> out;
        for (const auto& c : calls)
            if (c.operation == kOsConfWrite) out.push_back(c);
        return out;
    }
};
