#pragma once
// Binding to the headset audio chip's configuration library. The library is a shared object
// loaded at run time; the program calls five of its entry points through IAudioConfLib, so the
// headset code can also run against a stand-in in tests.
//
// Where it is looked for (first found wins), inside the program data folder:
//     SDK/<arch>/libosConfLib.so              the chip vendor's library, when installed
//     SDK/<arch>/substitute/libosConfLib.so   the project's own substitute (always built)
// <arch> is the processor the program was built for: "x86_64", "aarch64", "x86", "arm".
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "headset/osconfabi.h"

class IAudioConfLib {
public:
    virtual ~IAudioConfLib() = default;
    virtual int confLibInit() = 0;
    virtual int createDeviceList() = 0;
    virtual int getDeviceCount(int flow, uint32_t* count) = 0;
    virtual int getDeviceById(int flow, uint32_t index, OsConfDevice* device) = 0;
    virtual int propertyControl(const OsConfDevice& device, const wchar_t* property, unsigned char** value,
                                unsigned char** param, int operation) = 0;
};

// The processor folder name used below "SDK".
const char* audioLibraryArchFolder();
// The places the library is looked for, in order, below the given program data folder.
std::vector<std::filesystem::path> audioLibraryCandidates(const std::filesystem::path& programData);

// One loaded copy of the library and its table of entry points. The program keeps one for its
// whole life (processAudioConfLib); tests load their own and unload them on destruction.
class CAudioConfLibrary : public IAudioConfLib {
public:
    CAudioConfLibrary() = default;
    ~CAudioConfLibrary() override;
    CAudioConfLibrary(const CAudioConfLibrary&) = delete;
    CAudioConfLibrary& operator=(const CAudioConfLibrary&) = delete;

    // Loads the library at this path and resolves the eleven names. False (with lastError() set)
    // when the file does not load or one of the five called entry points is missing; nothing
    // of the library is called then.
    bool load(const std::filesystem::path& file);
    // Tries audioLibraryCandidates(programData) in order.
    bool loadFromProgramData(const std::filesystem::path& programData);
    bool isLoaded() const { return m_handle != nullptr; }
    const std::filesystem::path& loadedPath() const { return m_path; }
    const std::string& lastError() const { return m_error; }
    // Whether an entry point (by index into kOsConfEntryNames) was found.
    bool hasEntry(int index) const;

    // The five calls; each returns -1 without calling anything while the library is not loaded.
    int confLibInit() override;
    int createDeviceList() override;
    int getDeviceCount(int flow, uint32_t* count) override;
    int getDeviceById(int flow, uint32_t index, OsConfDevice* device) override;
    int propertyControl(const OsConfDevice& device, const wchar_t* property, unsigned char** value,
                        unsigned char** param, int operation) override;

private:
    void unload();

    void* m_handle = nullptr;
    std::array<void*, kOsConfEntryCount> m_entries{};
    std::filesystem::path m_path;
    std::string m_error;
};

// The process-wide library, loaded from programDataFolder() on first use and never unloaded.
// nullptr when no copy of it could be loaded.
IAudioConfLib* processAudioConfLib();
