#pragma once
// One device's profile store: the profile folder (one "<identifier>.Json" file per profile and
// the list file "ProfileList.ini", a JSON document despite its name) and the device's default
// profile file. Every operation reads the list file, changes it and writes it back at once, so
// the file is the single source of truth; names() mirrors it for the profile panel.
#include <json/json.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CProfileStore {
public:
    static constexpr int kMaxCreatedProfiles = 50;  // "new" stops here; copy and import do not
    static constexpr int kOnboardProfiles = 3;      // keyboards hold three profiles of their own
    static constexpr const char* kListFileName = "ProfileList.ini";

    // RENAME_FAILED: the list or the profile file could not be written (lastError() says which).
    enum RenameResult { RENAME_NAME_TAKEN = 0, RENAME_DONE = 1, RENAME_BLANK = 2, RENAME_FAILED = 3 };
    // Other processes (the program, kestrunectl) change the same folder: every operation holds
    // an advisory lock on this file in the profile folder while it reads, changes and writes.
    static constexpr const char* kLockFileName = ".ProfileList.lock";

    // `deviceKind` as in the catalogue (7: headset, whose reset keeps the custom equaliser).
    CProfileStore(std::filesystem::path profileFolder, std::filesystem::path defaultProfileFile, int deviceKind = 0);
    ~CProfileStore();
    CProfileStore(CProfileStore&&) noexcept;

    // Loads the list file, or creates a fresh store (profile1 to profile3). A list file that
    // cannot be used is rebuilt from the profile files in the folder; the bad file is kept beside
    // it. Entries whose profile file is gone are dropped, and temporary files left by killed
    // writers are removed. Selects position 0, or with `restoreSelection` the position recorded
    // last. False (lastError() says why) when the folder could not be locked or written.
    bool initialiseStore(bool restoreSelection = false);

    bool selectProfile(int position);
    const std::string& currentProfileId() const { return m_currentId; }
    int currentPosition() const { return m_current; }
    int profileCount() const;  // entries in the list file
    // Profile folder + identifier + ".Json"; empty when the position is out of range or the
    // entry's identifier is not a plain file name.
    std::filesystem::path profilePathAt(int position) const;
    std::string identifierAt(int position) const;

    bool createProfile();
    bool copyProfile();
    bool deleteProfile();
    bool importProfile(const std::filesystem::path& file);
    bool exportProfile(const std::filesystem::path& destination);
    int renameProfile(const std::string& newName);
    bool resetProfiles();

    const std::vector<std::string>& names() const { return m_names; }
    const std::filesystem::path& profileFolder() const { return m_folder; }
    std::filesystem::path listFilePath() const { return m_folder / kListFileName; }
    // True when the last initialiseStore rebuilt a damaged list from the profile files.
    bool wasRebuilt() const { return m_rebuilt; }
    // Why the last operation that returned false did nothing.
    const std::string& lastError() const { return m_error; }

private:
    Json::Value readList() const;
    bool writeList(const Json::Value& list);
    void mirror(const Json::Value& list);
    std::string newIdentifier(const Json::Value& list) const;
    std::filesystem::path pathForId(const std::string& id) const;
    Json::Value defaultDocument() const;
    // Written to `target` when given (a staging name), else to the profile's own file.
    bool writeProfileFile(Json::Value document, const std::string& name, const std::string& id,
                          const std::filesystem::path& target = {});
    std::filesystem::path stagingPathFor(const std::string& id) const;
    bool nameTaken(const std::string& name, int except = -1) const;
    std::string uniqueIndexedName(std::string name) const;
    void appendEntry(Json::Value& list, const std::string& name, const std::string& id);
    bool appendWrittenProfile(Json::Value& list, const std::string& name, const std::string& id);
    bool rebuildFromProfileFiles();
    void keepDamagedList();
    bool dropEntriesWithoutFile(Json::Value& list);
    bool fail(std::string why);

    // Holds the folder lock for the outermost operation of a nested call.
    class LockScope {
    public:
        explicit LockScope(CProfileStore& store);
        ~LockScope();
        bool ok() const { return m_ok; }

    private:
        CProfileStore& m_store;
        bool m_ok = true;
    };
    friend class LockScope;
    int m_lockDepth = 0;
    std::unique_ptr<class CFileLock> m_lock;

    std::filesystem::path m_folder;
    std::filesystem::path m_defaultFile;
    int m_kind = 0;
    std::vector<std::string> m_names;
    int m_current = -1;
    std::string m_currentId;
    bool m_rebuilt = false;
    std::string m_error;
};
