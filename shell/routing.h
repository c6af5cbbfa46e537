#pragma once
// Where each notification of the main window goes: by type first, then by the sender's name,
// either to a flow of the main window itself or to the panel that owns the control. All tables are
// in routing.cpp; nothing else in the program decides by control name which panel acts.
//
// Names of control families end in an underscore and a number ("DPI_color_option_3"): the name is
// split at its last underscore, and when the prefix is one the table knows, the prefix picks the
// action and the number (0 when the rest is not a decimal number) is its argument. Other names are
// compared whole.
#include <QString>

// Who acts on a notification.
enum class RouteOwner {
    Ignored,         // known and deliberately dropped
    Unknown,         // nothing in the tables
    Shell,           // the main window itself
    Devices,         // the device list and device pages (entries, key and LED buttons, system settings)
    Profiles,        // the profile panel
    KeySet,          // the key set editor and key hover
    Lighting,        // the light panel and colour palettes
    Macros,          // the macro editors
    Recoil,          // recoil patterns
    Headset,         // voice, equaliser and magic voice
    SystemSettings,  // mouse and system settings
    SyncLighting,    // lighting in step across devices
    MusicWindow,     // music lighting window
};

// Actions of the main window itself (RouteOwner::Shell).
enum class ShellAction {
    None,
    WindowInit,
    WindowSize,
    Close,
    Minimize,
    Maximize,
    Restore,
    Skin,
    SettingsOpen,
    SettingsClose,
    HideWindow,
    GuideShow,
    UpdateQuestion,
    ContactUs,
    LightingControl,
    DevicePrevious,
    DeviceNext,
    CloseAudioBackground,
    RestoreDefaults,
    DeviceSelect,
    PageTab,
    ProfileChosen,  // "device_profile_combo": apply the chosen profile after a short pause
    CaptureKey,     // "keyset_keyboard_text_edit" got the focus: capture the next key
};

struct Route {
    RouteOwner owner = RouteOwner::Unknown;
    ShellAction action = ShellAction::None;
    // The table entry that matched: the known prefix ("key_") or the full name in the table's
    // spelling; empty when nothing matched.
    QString key;
    int argument = 0;       // the number after a known prefix, or a page tab's section number
    bool byPrefix = false;  // matched by prefix with a numeric argument
};

struct SplitName {
    QString prefix;  // up to and including the last underscore; empty without underscore
    int number = 0;  // the rest as a decimal number, 0 when it is not one
};
SplitName splitControlName(const QString& name);

Route routeNotify(const QString& type, const QString& senderName);

// The section number of a page tab option ("deng_Op_tab" 1 ... "Virtual7.1_Op_tab" 8), 0 otherwise.
int pageTabSection(const QString& name);

const char* routeOwnerName(RouteOwner owner);
