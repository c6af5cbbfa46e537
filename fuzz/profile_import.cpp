// An import file of any content: either it becomes one new profile, or nothing changes.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/fileutil.h"
#include "profiles/jsonfile.h"
#include "profiles/profilestore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    namespace fs = std::filesystem;
    // The folder is emptied first, as an earlier process with the same id may have left files
    // behind.
    static const fs::path root = [] {
        const fs::path r = fs::temp_directory_path() / ("kestrune_fuzz_import_" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(r, ec);
        fs::create_directories(r / "Device");
        return r;
    }();
    static const struct Cleanup {
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    } cleanup;
    // One store serves all inputs of the process. Being constructed last of the three statics, it
    // is destroyed first, before cleanup removes its folder.
    static CProfileStore store(root / "Device", root / "absent.Json", 1);
    static bool opened = false;
    if (!opened) {
        store.initialiseStore();
        opened = true;
    }
    // Keep the store small between inputs.
    while (store.names().size() > 3) {
        // deleteProfile() takes no argument and works on the selection, so the last profile is
        // selected before each deletion.
        store.selectProfile(int(store.names().size()) - 1);
        store.deleteProfile();
    }
    const fs::path file = root / "Game.json";
    writeFileAtomic(file, std::string(reinterpret_cast<const char*>(bytes), size));
    // Taken after the trimming, so that only the import can account for a difference.
    const std::string before = readWholeFile(store.listFilePath()).value_or("");
    const size_t count = store.names().size();
    if (store.importProfile(file)) {
        if (store.names().size() != count + 1) __builtin_trap();
        // The old count is the index of the new entry: with 3 profiles before, the import must sit
        // at index 3, and its file must carry the identifier listed there.
        const Json::Value imported = readJsonFile(store.profilePathAt(int(count)));
        if (imported["profileUUID"].asString() != store.identifierAt(int(count))) __builtin_trap();
    } else if (readWholeFile(store.listFilePath()).value_or("") != before) {
        __builtin_trap();
    }
    return 0;
}
