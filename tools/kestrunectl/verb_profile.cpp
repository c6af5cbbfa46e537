// kestrunectl profile: the profile store operations on one device's profile folder.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fileutil.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/profilestore.h"
#include "tools/kestrunectl/ctl.h"

namespace {
// With three profiles and the second selected, the star stands before position 1 and the last line
// says "selected: 1". The positions shown are the ones select accepts.
void printList(const CProfileStore& store)
{
    const auto& names = store.names();
    for (size_t i = 0; i < names.size(); ++i) {
        std::printf("%c %zu  %s  [%s]\n", int(i) == store.currentPosition() ? '*' : ' ', i, names[i].c_str(),
                    store.identifierAt(int(i)).c_str());
    }
    std::printf("selected: %d\n", store.currentPosition());
}

// Accepts digits only, so a sign or a space is refused, and at most nine of them, so atoi stays
// within a 32-bit int. `position` is untouched on refusal, and the upper bound is left to the
// caller, who knows the number of profiles.
bool parsePosition(const std::string& text, int& position)
{
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    position = std::atoi(text.c_str());
    return true;
}

// Each operation acts on the store and records its outcome in `ok`; the shared end then prints
// either the store's last error or the resulting list. Works on files alone and opens no device.
int verbProfile(CtlContext& ctx)
{
    std::string device;
    if (!ctx.takeOption("--device-name", device) || device.empty())
        return ctlFail("profile: --device-name NAME is required");
    if (!isPlainFileName(device)) return ctlFail("profile: \"" + device + "\" is not a usable device name");
    if (!findDeviceName(device)) {
        // A name that is no device's would only make a folder nothing ever reads.
        std::string known;
        // The separator is left out while the text is empty, giving "A, B, C" without a leading
        // comma.
        for (const DeviceNameRow& row : kDeviceNames) known += std::string(known.empty() ? "" : ", ") + row.name;
        // The status of ctlFail is dropped here in favour of 2.
        ctlFail("profile: \"" + device + "\" is no device's name (known: " + known + ")");
        return 2;
    }
    if (ctx.args.empty())
        return ctlFail(
            "profile: missing operation (list, new, copy, delete, rename, import, "
            "export, reset, select)");
    const std::string op = ctx.args[0];
    const std::string arg = ctx.args.size() > 1 ? ctx.args[1] : std::string();
    // An unknown operation counts as one without an argument: "foo" alone reaches the last branch
    // below and is called unknown, while "foo x" is already stopped by the argument count.
    const bool needsArg = op == "rename" || op == "import" || op == "export" || op == "select";
    if (needsArg && ctx.args.size() != 2) return ctlFail("profile " + op + ": expects one argument");
    if (!needsArg && ctx.args.size() != 1) return ctlFail("profile " + op + ": takes no argument");

    const DeviceNameRow* row = findDeviceName(device);  // known: checked above
    const auto defaultFile = defaultProfileFileFor(device);
    // Passing an error code selects the overload of exists that reports trouble there instead of
    // throwing; a failed look-up then counts as a missing file, which only causes a note.
    std::error_code ec;
    if (!std::filesystem::exists(defaultFile, ec))
        std::fprintf(stderr, "kestrunectl: note: no default profile for \"%s\" (%s); new profiles start empty\n",
                     device.c_str(), defaultFile.c_str());
    const auto folder = profileFolderFor(device);
    if (!ensureFolder(folder)) return ctlFail("cannot create the profile folder " + folder.string());

    CProfileStore store(folder, defaultFile, row ? row->kind : 0);
    // The command line continues from the position chosen last (the program itself always
    // starts on the first profile).
    if (!store.initialiseStore(true)) return ctlFail("profile " + op + ": " + store.lastError());
    // A rebuilt list is not a failure: the note goes to stderr and the operation carries on with
    // the rebuilt list.
    if (store.wasRebuilt())
        std::fprintf(stderr,
                     "kestrunectl: note: the profile list was damaged and has been rebuilt from the "
                     "profile files\n");

    bool ok = true;
    // Empty on purpose, as the list is printed after every successful operation anyway.
    if (op == "list") {
    } else if (op == "new") {
        ok = store.createProfile();
    } else if (op == "copy") {
        ok = store.copyProfile();
    } else if (op == "delete") {
        ok = store.deleteProfile();
    } else if (op == "rename") {
        // Renaming answers with a code instead of a bool, so it reports its failures here and
        // leaves `ok` true. Blank and taken names get their own text; other failures use the
        // store's last error.
        const int result = store.renameProfile(arg);
        if (result == CProfileStore::RENAME_BLANK) return ctlFail("profile rename: the name is blank");
        if (result == CProfileStore::RENAME_NAME_TAKEN)
            return ctlFail("profile rename: another profile is already named \"" + arg + "\"");
        if (result != CProfileStore::RENAME_DONE) return ctlFail("profile rename: " + store.lastError());
    } else if (op == "import") {
        ok = store.importProfile(arg);
    } else if (op == "export") {
        ok = store.exportProfile(arg);
    } else if (op == "reset") {
        ok = store.resetProfiles();
    } else if (op == "select") {
        int position = 0;
        // Positions count from 0, so with three profiles "3" is refused and the message names the
        // range 0 to 2.
        if (!parsePosition(arg, position) || position >= int(store.names().size()))
            return ctlFail("profile select: no profile at position " + arg + " (0 to " +
                           std::to_string(int(store.names().size()) - 1) + ")");
        ok = store.selectProfile(position);
    } else {
        return ctlFail("profile: unknown operation \"" + op + "\"");
    }
    if (!ok) return ctlFail("profile " + op + ": " + store.lastError());
    printList(store);
    return 0;
}
}  // namespace

KESTRUNECTL_VERB(
    "profile",
    "profile --device-name NAME list|new|copy|delete|rename NEWNAME|import FILE|export FILE|reset|select N\n"
    "                          manage a device's profiles (prints the list, * marks the selected one)",
    verbProfile);
