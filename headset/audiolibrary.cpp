/*
 * Loads a vendor audio library at run time and forwards calls to it through function pointers
 * looked up by name. Loading fills a table of entries, and each forwarding method casts its slot
 * to the matching function type and calls it. Handle, table and path change together, so a
 * non-null handle implies that the five entries the forwarders use are present. Without a library,
 * those methods return -1. The process-wide instance at the end is created on first request.
 */
#include "headset/audiolibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <system_error>

#include "platform/debugout.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {
// Positions in both kOsConfEntryNames and m_entries, so the values must follow the order of that
// name table. A wrong index would call a function through the wrong type.
enum EntryIndex { E_INIT = 0, E_CREATE_LIST = 1, E_COUNT = 2, E_BY_ID = 3, E_PROPERTY = 4 };
constexpr const char* kLibraryFile = "libosConfLib.so";
}  // namespace

// Chosen at compile time, because a process can only load a library built for its own
// architecture.
const char* audioLibraryArchFolder()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#else
    return "other";
#endif
}

// The order is the search order: the file directly in the architecture folder wins over the one in
// "substitute".
std::vector<fs::path> audioLibraryCandidates(const fs::path& programData)
{
    fs::path arch = programData / "SDK" / audioLibraryArchFolder();
    return {arch / kLibraryFile, arch / "substitute" / kLibraryFile};
}

CAudioConfLibrary::~CAudioConfLibrary()
{
    unload();
}

void CAudioConfLibrary::unload()
{
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
    // After dlclose the old addresses may point at unmapped code, so they are cleared along with
    // the handle.
    m_entries.fill(nullptr);
    m_path.clear();
}

bool CAudioConfLibrary::load(const fs::path& file)
{
    // The previous library goes first, so a failed load leaves nothing loaded rather than the old
    // one.
    unload();
    m_error.clear();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        m_error = "audio library not found: " + file.string();
        return false;
    }
    // A path with a slash makes the loader take exactly this file; RTLD_LOCAL keeps its symbols
    // away from other libraries. The library's own dependencies are found through its RUNPATH,
    // as the vendor's installer sets it, which plays the part of the altered search path.
    void* handle = dlopen(fs::absolute(file, ec).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        m_error = std::string("audio library does not load: ") + (why ? why : file.string());
        return false;
    }
    // Entries are gathered locally and stored in the members only after the check, so a library
    // lacking a required one is closed without leaving a trace except m_error.
    std::array<void*, kOsConfEntryCount> entries{};
    for (int i = 0; i < kOsConfEntryCount; ++i) entries[i] = dlsym(handle, kOsConfEntryNames[i]);
    // Only the five entries called below are required; any other may stay null, which hasEntry()
    // reports.
    for (int i = E_INIT; i <= E_PROPERTY; ++i) {
        if (!entries[i]) {
            m_error = std::string("audio library lacks ") + kOsConfEntryNames[i];
            dlclose(handle);
            return false;
        }
    }
    m_handle = handle;
    m_entries = entries;
    m_path = file;
    debugOut("audio library loaded: " + file.string());
    return true;
}

bool CAudioConfLibrary::loadFromProgramData(const fs::path& programData)
{
    // load() clears m_error on each attempt, so the reasons are collected here. If both candidates
    // fail, the result reads "first reason; second reason"; after a success m_error is empty.
    std::string errors;
    for (const fs::path& candidate : audioLibraryCandidates(programData)) {
        if (load(candidate)) return true;
        if (!errors.empty()) errors += "; ";
        errors += m_error;
    }
    m_error = errors;
    return false;
}

bool CAudioConfLibrary::hasEntry(int index) const
{
    return index >= 0 && index < kOsConfEntryCount && m_entries[static_cast<size_t>(index)] != nullptr;
}

int CAudioConfLibrary::confLibInit()
{
    // Checking the handle is enough, since load() sets it only when this entry was found. The same
    // holds for the other forwarders.
    if (!m_handle) return -1;
    return reinterpret_cast<OsConfLibInitFn>(m_entries[E_INIT])();
}

int CAudioConfLibrary::createDeviceList()
{
    if (!m_handle) return -1;
    return reinterpret_cast<OsConfCreateDeviceListFn>(m_entries[E_CREATE_LIST])();
}

int CAudioConfLibrary::getDeviceCount(int flow, uint32_t* count)
{
    if (!m_handle) return -1;
    return reinterpret_cast<OsConfGetDeviceCountFn>(m_entries[E_COUNT])(flow, count);
}

int CAudioConfLibrary::getDeviceById(int flow, uint32_t index, OsConfDevice* device)
{
    if (!m_handle) return -1;
    return reinterpret_cast<OsConfGetDeviceByIdFn>(m_entries[E_BY_ID])(flow, index, device);
}

int CAudioConfLibrary::propertyControl(const OsConfDevice& device, const wchar_t* property, unsigned char** value,
                                       unsigned char** param, int operation)
{
    if (!m_handle) return -1;
    return reinterpret_cast<OsConfPropertyControlFn>(m_entries[E_PROPERTY])(device, property, value, param, operation);
}

// Returns the shared library object, or null when no candidate loaded. The attempt is made once,
// even with several threads calling, so a failure lasts until the process ends.
IAudioConfLib* processAudioConfLib()
{
    static CAudioConfLibrary* library = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        auto* lib = new CAudioConfLibrary();  // kept for the life of the process
        if (lib->loadFromProgramData(programDataFolder())) {
            library = lib;
        } else {
            // The message belongs to lib, so it is written out before the object is deleted.
            debugOut(lib->lastError());
            delete lib;
        }
    });
    return library;
}
