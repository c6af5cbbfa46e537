/*
 * Turns a notification's type and sender name into a Route by looking the name up in constant
 * tables. Types with named senders have their own tables, which routeNotify wraps in Table objects
 * on its first call and then keeps. lookUp splits the name with splitControlName, tries the prefix
 * table, then the whole name, and fromEntry copies the matching row into the Route. What no table
 * knows goes to the devices, is ignored or stays unknown, depending on the type. No action is
 * carried out here; the caller gets only the Route.
 */
#include "shell/routing.h"

#include <QHash>

namespace {
using O = RouteOwner;
using A = ShellAction;

// One row of a look-up table. The name is a whole control name or a prefix with its final
// underscore, depending on the table it stands in. Only rows of the main window give an action;
// the others keep None. Case is ignored unless caseSensitive is set.
struct Entry {
    const char* name;
    RouteOwner owner;
    ShellAction action = A::None;
    bool caseSensitive = false;
};

// ---- Clicks
const Entry kClickPrefixes[] = {
    {"key_", O::KeySet},                       // a key of the device picture, by its number
    {"color_option_", O::Lighting},            // preset colours of the light panel
    {"ZZCCcolor_option_", O::Lighting},        // ... of its second zone
    {"audiocolor_option_", O::Lighting},       // ... of the audio lighting
    {"windowdeviceset_", O::SystemSettings},   // 0 keyboard, 1 mouse settings of the desktop
    {"DPI_color_option_", O::SystemSettings},  // colour of a resolution stage
};

// A name here is reached only when its own prefix is not in kClickPrefixes. key_butt_keysave
// splits into key_butt_ and is found here, but a new name such as key_save would split into key_
// and go to the key set with number 0, whatever this table says.
const Entry kClickNames[] = {
    // The main window's own buttons and flows.
    {"closebtn", O::Shell, A::Close},
    {"minbtn", O::Shell, A::Minimize},
    {"maxbtn", O::Shell, A::Maximize},
    {"restorebtn", O::Shell, A::Restore},
    {"skinbtn", O::Shell, A::Skin},
    {"setbtn", O::Shell, A::SettingsOpen},
    {"homebtn", O::Shell, A::SettingsClose},
    {"nodevice_ok_btn", O::Shell, A::HideWindow},
    {"setwnd_guide_show_btn", O::Shell, A::GuideShow},
    {"software_update_btn", O::Shell, A::UpdateQuestion},
    {"firmware_update_btn", O::Shell, A::UpdateQuestion},
    {"setwnd_contact_us_btn", O::Shell, A::ContactUs},
    {"control_light_status", O::Shell, A::LightingControl},
    {"device_select_prev", O::Shell, A::DevicePrevious},
    {"device_select_next", O::Shell, A::DeviceNext},
    {"Close_bkColor_btn", O::Shell, A::CloseAudioBackground},
    {"default_btn", O::Shell, A::RestoreDefaults},
    {"deng_same_mode", O::SyncLighting},
    {"music_setting_btn", O::MusicWindow},
    // Profiles.
    {"device_add_btn", O::Profiles},
    {"device_sub_btn", O::Profiles},
    {"device_export_btn", O::Profiles},
    {"device_import_btn", O::Profiles},
    {"device_copy_btn", O::Profiles},
    {"device_reset_btn", O::Profiles},
    {"device_profile_edit_save_btn", O::Profiles},
    {"profile_fun_spread_btn", O::Profiles},
    {"keydefalutbtn", O::Profiles},
    {"prosavebtn", O::Profiles},
    {"device_default_set_btn", O::Profiles},
    // Key set editor.
    {"key_butt_keysave", O::KeySet},
    {"key_butt_keydefalut", O::KeySet},
    {"key_butt_keycancel", O::KeySet},
    {"key_butt_prosave", O::KeySet},
    {"keyset_macro_save_btn", O::KeySet},
    {"keyset_macro_reset_btn", O::KeySet},
    {"reset_repeat_btn", O::KeySet},
    // Lighting and colour picker.
    {"deng_colordp_btn", O::Lighting},
    {"custom_bright_color_btn", O::Lighting},
    {"custom_off_color_btn", O::Lighting},
    // Macros.
    {"edit_macro", O::Macros},
    {"add_macro_list_btn", O::Macros},
    {"save_macro_list_btn", O::Macros},
    {"macro_starredio_btn", O::Macros},
    {"macro_stopredio_btn", O::Macros},
    {"edit_macro_list_btn", O::Macros},
    {"macro_btn_name_add", O::Macros},
    {"KeySetMacronItemNameDeleteBtn", O::Macros},
    {"MacronItemNameDeleteBtn", O::Macros},
    {"macro_btn_name_edit", O::Macros},
    {"macro_btn_save", O::Macros},
    {"macro_btn_cancel", O::Macros},
    {"macro_btn_export", O::Macros},
    {"macro_btn_import", O::Macros},
    {"macro_btn_up", O::Macros},
    {"macro_btn_down", O::Macros},
    {"macro_btn_uptop", O::Macros},
    {"macro_btn_downbottom", O::Macros},
    {"action_key", O::Macros},
    {"delete_macro_list_btn", O::Macros},
    {"reset_macro_list_btn", O::Macros},
    {"macro_inset_moveleftkey_btn", O::Macros, A::None, true},
    {"macro_inset_moverightkey_btn", O::Macros, A::None, true},
    {"macro_inset_moveupkey_btn", O::Macros, A::None, true},
    {"macro_inset_movedownkey_btn", O::Macros, A::None, true},
    // Recoil patterns.
    {"shootdate_save_btn", O::Recoil},
    {"shootdate_reset_btn", O::Recoil},
    {"shootdate_import_btn", O::Recoil},
    {"shootdate_export_btn", O::Recoil},
    {"bullet_selected_prev", O::Recoil},
    {"bullet_selected_next", O::Recoil},
    // Headset equaliser.
    {"hs_EQ_btn_save", O::Headset},
    {"hs_EQ_btn_delete", O::Headset},
};

// ---- Selection changes
const Entry kSelectPrefixes[] = {
    {"DPI_enable_check_", O::SystemSettings},
    {"DPI_select_check_", O::SystemSettings},
    {"polling_rate_option_", O::SystemSettings},
    {"repeat_delay_check_", O::SystemSettings},
    {"mouse_device_seting_option_", O::SystemSettings},
    {"Layer_", O::KeySet},
    {"key_ComBox_check_", O::KeySet},
    {"long_VexLayer_check_", O::KeySet},
    {"combination_VexLayer_check_", O::KeySet},
    {"keyset_macro_over_", O::KeySet},
    {"key_set_", O::KeySet},  // "key_set_0" to "key_set_5"
    {"light_modeSelect_", O::Lighting},
    {"magic_option_", O::Headset},
    {"6533_eq_option_", O::Headset},
    {"shoot_gun_op_", O::Recoil},
    {"bullet_op_", O::Recoil},
};

// key_set_FN_tier and key_set_base_tier begin like the prefix key_set_ but split into key_set_FN_
// and key_set_base_, so they need rows of their own. A row with PageTab also needs a row in
// kPageTabs, or its route carries section 0.
const Entry kSelectNames[] = {
    {"device_select", O::Shell, A::DeviceSelect},
    {"deng_Op_tab", O::Shell, A::PageTab},
    {"key_Op_tab", O::Shell, A::PageTab},
    {"macro_Op_tab", O::Shell, A::PageTab},
    {"system_Op_tab", O::Shell, A::PageTab},
    {"cursor_Op_tab", O::Shell, A::PageTab},
    {"6533_voice_Op_tab", O::Shell, A::PageTab},
    {"magic_Op_tab", O::Shell, A::PageTab},
    {"Virtual7.1_Op_tab", O::Shell, A::PageTab},
    {"shoot_Op_tab", O::Shell, A::PageTab},
    {"pointer_precision_check", O::SystemSettings},
    {"scrolls_page_check", O::SystemSettings},
    {"winlockflag_option", O::SystemSettings},
    {"wflag_option", O::SystemSettings},
    {"6flag_option", O::SystemSettings},
    {"key_set_FN_tier", O::KeySet},
    {"key_set_base_tier", O::KeySet},
    {"deng_FXL_check", O::Lighting},
    {"deng_FXR_check", O::Lighting},
    {"deng_7color_check", O::Lighting},
    {"deng_7audiocolor_check", O::Lighting},
    {"audio_BkColor_check", O::Lighting},
    {"audio_FgColor_check", O::Lighting},
    {"synchro_device_select", O::Lighting},
    {"macro_standard_check_time", O::Macros},
    {"magic_enable_option", O::Headset},
    {"6533_MicIn_option", O::Headset},
    {"6533_MicMoniter_option", O::Headset},
    {"bullet_x_check", O::Recoil},
    {"bullet_y_check", O::Recoil},
    {"turbo_function_check", O::Recoil},
};

// Section numbers of the page tabs, read by pageTabSection. They do not follow from the position,
// since 10 comes after 8: a row may move, but its number must stay with it.
const struct {
    const char* name;
    int section;
} kPageTabs[] = {
    {"deng_Op_tab", 1},       {"key_Op_tab", 2},   {"macro_Op_tab", 3},      {"system_Op_tab", 4}, {"cursor_Op_tab", 5},
    {"6533_voice_Op_tab", 6}, {"magic_Op_tab", 7}, {"Virtual7.1_Op_tab", 8}, {"shoot_Op_tab", 10},
};

// ---- Other types with named senders
const Entry kHoverPrefixes[] = {{"morvelms_key_", O::KeySet}};
// Return notifications have no fallback, so an edit missing here gives an unknown route. The three
// bullet edits also stand in kKillFocusNames, because a return and a loss of focus are looked up
// separately.
const Entry kReturnNames[] = {{"macrobuilt_edit_macroname", O::Macros},
                              {"bullet_x_eidt", O::Recoil},
                              {"bullet_y_eidt", O::Recoil},
                              {"bullet_delay_eidt", O::Recoil}};
const Entry kTextNames[] = {{"macrobuilt_edit_macroname", O::Macros}};
const Entry kSelectEndNames[] = {{"device_key_light", O::Lighting}, {"mouse_device_key_light", O::Lighting}};
const Entry kColorNames[] = {{"deng_Color_Pallet", O::Lighting}, {"deng_audioColor_Pallet", O::Lighting}};
const Entry kItemSelectNames[] = {{"device_profile_combo", O::Shell, A::ProfileChosen}};
const Entry kActivateNames[] = {{"macro_action", O::Macros}};
const Entry kFocusNames[] = {{"keyset_keyboard_text_edit", O::Shell, A::CaptureKey}};
// Sliders, combos and edits of the panels; what no table names goes to the device pages.
const Entry kValuePrefixes[] = {{"6533_eq_hz_slider_", O::Headset}};
// Neither name ends in a number. 6533_MicIn_slider splits into 6533_MicIn_, which is no known
// prefix, and is then matched here as a whole.
const Entry kValueNames[] = {{"6533_MicIn_slider", O::Headset}, {"6533_MicMoniter_slider", O::Headset}};
// Searched after kItemSelectNames, so a name standing in both tables would go to the main window.
const Entry kPanelItemSelectNames[] = {{"custom_eq_name_combo", O::Headset}};
// An edit missing here is sent to the device pages, because killfocus falls back to them.
const Entry kKillFocusNames[] = {
    {"bullet_x_eidt", O::Recoil}, {"bullet_y_eidt", O::Recoil}, {"bullet_delay_eidt", O::Recoil}};

// A table prepared for look-up: case-insensitive names by their lower-case form, exact ones as is.
class Table {
public:
    // Taking the array by reference lets the compiler deduce its length, so rows can be added
    // without keeping a count. The hashes hold pointers into the array, which must therefore
    // outlive the Table; the constant tables above do.
    template <size_t N>
    explicit Table(const Entry (&entries)[N])
    {
        // insert replaces an existing key, so of two rows with the same name, or names that differ
        // only in case, the later one counts.
        for (const Entry& e : entries) {
            const QString name = QString::fromLatin1(e.name);
            if (e.caseSensitive)
                m_exact.insert(name, &e);
            else
                m_folded.insert(name.toLower(), &e);
        }
    }
    // Exact names win over folded ones. A case-sensitive name written in another case is in
    // neither hash, so a click from Macro_inset_moveupkey_btn finds nothing and ends up with the
    // devices. The result is null on a miss, otherwise a pointer to the table's own row.
    const Entry* find(const QString& name) const
    {
        if (auto it = m_exact.find(name); it != m_exact.end()) return it.value();
        if (auto it = m_folded.find(name.toLower()); it != m_folded.end()) return it.value();
        return nullptr;
    }

private:
    QHash<QString, const Entry*> m_exact;
    QHash<QString, const Entry*> m_folded;
};

// The key takes the row's spelling, not the sender's: KEY_5 gives key_ with argument 5, so a
// caller can compare the key exactly.
Route fromEntry(const Entry& e, bool byPrefix, int argument)
{
    Route r;
    r.owner = e.owner;
    r.action = e.action;
    r.key = QString::fromLatin1(e.name);
    r.byPrefix = byPrefix;
    r.argument = argument;
    return r;
}

// Prefix first (with the number), then the whole name.
Route lookUp(const QString& name, const Table* prefixes, const Table* names)
{
    // Either table may be null, which skips its step. Whole prefixes are compared, not beginnings:
    // DPI_color_option_3 looks for DPI_color_option_ and never matches the row color_option_. A
    // known prefix wins even when no number follows it.
    if (prefixes) {
        const SplitName split = splitControlName(name);
        if (!split.prefix.isEmpty())
            if (const Entry* e = prefixes->find(split.prefix)) return fromEntry(*e, true, split.number);
    }
    if (names)
        if (const Entry* e = names->find(name)) return fromEntry(*e, false, 0);
    // A default Route has the owner Unknown, which routeNotify tests before it applies a fallback.
    return {};
}

// Builds a route without a table row, so key stays empty and argument stays 0.
Route ownedBy(RouteOwner owner, ShellAction action = A::None)
{
    Route r;
    r.owner = owner;
    r.action = action;
    return r;
}
}  // namespace

SplitName splitControlName(const QString& name)
{
    SplitName out;
    const qsizetype at = name.lastIndexOf(QLatin1Char('_'));
    // Without an underscore the prefix stays empty, and lookUp goes straight to the whole names.
    if (at < 0) return out;
    out.prefix = name.left(at + 1);
    const QString rest = name.mid(at + 1);
    // Nine digits are the most that surely fit an int: 999999999 does, while ten digits could pass
    // 2147483647. An empty or longer rest gives 0, but the prefix is still returned and can still
    // match.
    bool digits = !rest.isEmpty() && rest.size() <= 9;
    // Only the ASCII digits count, so a sign spoils the number: key_07 gives 7 and key_-7 gives 0.
    for (QChar c : rest) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    out.number = digits ? rest.toInt() : 0;
    return out;
}

int pageTabSection(const QString& name)
{
    // Ignores case as the look-up in kSelectNames does, so DENG_OP_TAB, which is routed as a page
    // tab, also gets its section 1.
    for (const auto& t : kPageTabs)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) return t.section;
    return 0;
}

Route routeNotify(const QString& type, const QString& name)
{
    // Built once on the first call and kept until the program ends; the language makes this
    // initialisation safe between threads. Later calls only read the tables.
    static const Table clickPrefixes(kClickPrefixes), clickNames(kClickNames);
    static const Table selectPrefixes(kSelectPrefixes), selectNames(kSelectNames);
    static const Table hoverPrefixes(kHoverPrefixes), returnNames(kReturnNames), textNames(kTextNames),
        selectEndNames(kSelectEndNames), colorNames(kColorNames), itemSelectNames(kItemSelectNames),
        activateNames(kActivateNames), focusNames(kFocusNames);
    static const Table valuePrefixes(kValuePrefixes), valueNames(kValueNames),
        panelItemSelectNames(kPanelItemSelectNames), killFocusNames(kKillFocusNames);

    if (type == QLatin1String("windowinit")) return ownedBy(O::Shell, A::WindowInit);
    // The sender's name is compared with its case here, unlike most names in the tables.
    if (type == QLatin1String("windowsize"))
        return name == QLatin1String("root") ? ownedBy(O::Shell, A::WindowSize) : ownedBy(O::Ignored);
    if (type == QLatin1String("click")) {
        Route r = lookUp(name, &clickPrefixes, &clickNames);
        // Entries of the device list and buttons of the device pages that no panel claims.
        if (r.owner == O::Unknown) r.owner = O::Devices;
        return r;
    }
    if (type == QLatin1String("selectchanged")) {
        Route r = lookUp(name, &selectPrefixes, &selectNames);
        // The table row carries no section, so the argument is filled in afterwards from
        // kPageTabs.
        if (r.action == A::PageTab) r.argument = pageTabSection(name);
        if (r.owner == O::Unknown) r.owner = O::Devices;
        return r;
    }
    // Only prefixes are searched: morvelms_key_12 goes to the key set with 12. Hovering over other
    // controls is dropped instead of going to the devices.
    if (type == QLatin1String("msenter") || type == QLatin1String("msleave")) {
        Route r = lookUp(name, &hoverPrefixes, nullptr);
        if (r.owner == O::Unknown) r.owner = O::Ignored;
        return r;
    }
    // These types have no fallback: a sender that is not in the table returns as Unknown, and the
    // caller must be ready for that.
    if (type == QLatin1String("colorchanged")) return lookUp(name, nullptr, &colorNames);
    if (type == QLatin1String("return")) return lookUp(name, nullptr, &returnNames);
    if (type == QLatin1String("textchanged")) return lookUp(name, nullptr, &textNames);
    if (type == QLatin1String("click_select_end")) return lookUp(name, nullptr, &selectEndNames);
    if (type == QLatin1String("itemselect")) {
        Route r = lookUp(name, nullptr, &itemSelectNames);
        // Unknown is the sign of a miss, so a table row must not use it as its owner, or the
        // search would go on past the match.
        if (r.owner == O::Unknown) r = lookUp(name, nullptr, &panelItemSelectNames);
        if (r.owner == O::Unknown) r.owner = O::Devices;  // the pages' combos and lists
        return r;
    }
    // The sender's name plays no part here: an itemclick from any list goes to the macro editors.
    if (type == QLatin1String("itemclick")) return ownedBy(O::Macros);
    if (type == QLatin1String("itemactivate")) return lookUp(name, nullptr, &activateNames);
    if (type == QLatin1String("setfocus")) return lookUp(name, nullptr, &focusNames);
    if (type == QLatin1String("valuechanged")) {
        Route r = lookUp(name, &valuePrefixes, &valueNames);
        if (r.owner == O::Unknown) r.owner = O::Devices;
        return r;
    }
    if (type == QLatin1String("killfocus")) {
        Route r = lookUp(name, nullptr, &killFocusNames);
        if (r.owner == O::Unknown) r.owner = O::Devices;
        return r;
    }
    if (type == QLatin1String("movevaluechanged") || type == QLatin1String("timer") || type == QLatin1String("menu") ||
        type == QLatin1String("dbclick"))
        return ownedBy(O::Devices);
    // Compares only the beginning of the type, so click_wp with any ending is dropped. Plain click
    // and click_select_end have already returned above.
    if (type.startsWith(QLatin1String("click_wp"))) return ownedBy(O::Ignored);
    return {};
}

// Returns string literals, so the caller has nothing to free. The switch has no default, which
// lets the compiler warn when a new owner lacks a case; the last return serves values outside the
// enumeration.
const char* routeOwnerName(RouteOwner owner)
{
    switch (owner) {
        case O::Ignored:
            return "ignored";
        case O::Unknown:
            return "unknown";
        case O::Shell:
            return "shell";
        case O::Devices:
            return "devices";
        case O::Profiles:
            return "profiles";
        case O::KeySet:
            return "key set";
        case O::Lighting:
            return "lighting";
        case O::Macros:
            return "macros";
        case O::Recoil:
            return "recoil";
        case O::Headset:
            return "headset";
        case O::SystemSettings:
            return "system settings";
        case O::SyncLighting:
            return "synchronised lighting";
        case O::MusicWindow:
            return "music window";
    }
    return "unknown";
}
