// A "ProfileList.ini" of any content: the store must open, keep its list consistent with the
// files, and never touch a path outside the profile folder.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/fileutil.h"
#include "profiles/profilestore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path root = fs::temp_directory_path() / ("kestrune_fuzz_list_" + std::to_string(::getpid()));
    static const struct Cleanup {
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    } cleanup;
    const fs::path folder = root / "Device";
    std::error_code ec;
    // Each input starts from an empty folder, so files created for one list cannot influence the
    // next.
    fs::remove_all(root, ec);
    fs::create_directories(folder);
    writeFileAtomic(root / "Default.Json", R"({"Device":[{"LightInfo":{"SelectItem":1}}]})");
    writeFileAtomic(root / "outside.Json", "{}");
    writeFileAtomic(folder / "ProfileList.ini", std::string(reinterpret_cast<const char*>(bytes), size));

    // A new store per input makes it read the list just written rather than keep earlier state.
    CProfileStore store(folder, root / "Default.Json", 7);
    store.initialiseStore(true);
    // Even an empty or unreadable list must leave at least one profile.
    if (store.names().empty()) __builtin_trap();
    store.renameProfile("renamed");
    store.copyProfile();
    store.resetProfiles();
    store.exportProfile(root / "export.json");
    store.deleteProfile();
    for (int i = 0; i < store.profileCount(); ++i) {
        const fs::path p = store.profilePathAt(i);
        // The comparison is on the path text: an entry such as "../outside.Json" has the parent
        // folder/"..", which differs from folder and traps. An empty path is accepted.
        if (!p.empty() && p.parent_path() != folder) __builtin_trap();
    }
    // This file sits beside the profile folder, so its loss would show that an operation above
    // reached outside.
    if (!fs::exists(root / "outside.Json")) __builtin_trap();
    return 0;
}
