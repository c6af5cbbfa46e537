#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "buildinfo.h"

namespace fs = std::filesystem;

namespace {
fs::path homeFolder()
{
    const char* home = std::getenv("HOME");
    return (home && *home) ? fs::path(home) : fs::path("/tmp");
}

fs::path xdgFolder(const char* var, const char* fallbackUnderHome)
{
    const char* v = std::getenv(var);
    if (v && *v == '/') return fs::path(v);
    return homeFolder() / fallbackUnderHome;
}

fs::path executableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}
}  // namespace

fs::path userDataFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share") / "Kestrune"; }
fs::path configFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config") / "Kestrune"; }
fs::path stateFolder() { return xdgFolder("XDG_STATE_HOME", ".local/state") / "Kestrune"; }

fs::path programDataFolder()
{
    if (const char* env = std::getenv("KESTRUNE_DATA_DIR"); env && *env) return fs::path(env);
    std::error_code ec;
    fs::path exeDir = executableFolder();
    for (const fs::path& candidate : {exeDir / "data", exeDir.parent_path() / "data",
                                      exeDir.parent_path().parent_path() / "data"}) {
        if (!exeDir.empty() && fs::is_directory(candidate / "DefaultData", ec)) return candidate;
    }
    // Installed: <prefix>/bin/kestrune finds <prefix>/share/kestrune, whatever prefix it was built
    // for (a package installs under /usr what was configured for /usr/local).
    if (const fs::path installed = exeDir.parent_path() / "share" / "kestrune";
        !exeDir.empty() && fs::is_directory(installed / "DefaultData", ec))
        return installed;
    if (fs::is_directory(fs::path(KESTRUNE_BUILD_DATA_DIR) / "DefaultData", ec))
        return fs::path(KESTRUNE_BUILD_DATA_DIR);
    return fs::path(KESTRUNE_INSTALL_DATA_DIR);
}

fs::path defaultDataFolder() { return programDataFolder() / "DefaultData"; }

bool ensureFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}
