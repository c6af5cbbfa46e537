/*
 * Checks the two steps that lead a control's notification to its handler: splitControlName cuts a
 * control name into prefix and number, and routeNotify turns a notification type and a name into
 * owner, action, key and argument. Both tests are tables of literal rows walked by one loop. They
 * build no widgets and keep no state between rows, so rows can be added or moved freely. The
 * checks are EXPECTs with the row in the message, so one wrong row does not hide the next.
 */
#include <gtest/gtest.h>

#include "shell/routing.h"

// The cut falls right after the last underscore, which stays with the prefix. The tail counts only
// if all of it is a number that fits an int: "12" gives 12, while "abc", "12a", an empty tail and
// 99999999999 give 0. A name without an underscore has an empty prefix. A number of 0 therefore
// does not say whether digits were there.
TEST(Routing, SplitsNamesAtTheLastUnderscore)
{
    const struct {
        const char* name;
        const char* prefix;
        int number;
    } cases[] = {
        {"DPI_color_option_3", "DPI_color_option_", 3},
        {"key_12", "key_", 12},
        {"key_abc", "key_", 0},
        {"key_", "key_", 0},
        {"closebtn", "", 0},
        {"key_12a", "key_", 0},
        {"key_99999999999", "key_", 0},
        {"_7", "_", 7},
    };
    for (const auto& c : cases) {
        const SplitName s = splitControlName(QString::fromLatin1(c.name));
        EXPECT_EQ(s.prefix, QString::fromLatin1(c.prefix)) << c.name;
        EXPECT_EQ(s.number, c.number) << c.name;
    }
}

// A name is first tried as prefix plus number, then as a whole. "key_set_3" matches the family
// "key_set_" with 3; "key_set_FN_tier" splits after "FN_", which is no family, so the full name
// decides. The type matters as much as the name: "device_select" is routed under selectchanged,
// "device_select_next" under click.
TEST(Routing, RoutesByTypePrefixAndFullName)
{
    using O = RouteOwner;
    using A = ShellAction;
    const struct {
        const char* type;
        const char* name;
        // An unmatched click still goes to Devices, with no action and an empty key. Unmatched
        // msleave and windowsize rows come back as Ignored.
        RouteOwner owner;
        // Set only where the owner is Shell; the rows of the other owners expect None.
        ShellAction action;
        // The spelling of the routing table, not of the sender: "CloseBtn" comes back as
        // "closebtn". It is empty when no entry matched, and also for the window messages of
        // "root".
        const char* key;
        // The number behind a prefix, or for a page tab its section: "deng_Op_tab" gives 1
        // although it matched by full name.
        int argument;
        // Tells a family member whose tail is no number, such as "key_notanumber" with argument 0,
        // from a full-name match, which also has 0.
        bool byPrefix;
    } cases[] = {
        // Prefix families carry their number.
        {"click", "key_12", O::KeySet, A::None, "key_", 12, true},
        {"click", "key_notanumber", O::KeySet, A::None, "key_", 0, true},
        {"click", "DPI_color_option_3", O::SystemSettings, A::None, "DPI_color_option_", 3, true},
        {"click", "color_option_4", O::Lighting, A::None, "color_option_", 4, true},
        {"click", "ZZCCcolor_option_1", O::Lighting, A::None, "ZZCCcolor_option_", 1, true},
        {"click", "windowdeviceset_1", O::SystemSettings, A::None, "windowdeviceset_", 1, true},
        // An unknown prefix falls back to the full name.
        {"click", "key_butt_keysave", O::KeySet, A::None, "key_butt_keysave", 0, false},
        {"click", "device_add_btn", O::Profiles, A::None, "device_add_btn", 0, false},
        {"click", "device_select_next", O::Shell, A::DeviceNext, "device_select_next", 0, false},
        // Full names compare without case, except the four that must match exactly.
        {"click", "CloseBtn", O::Shell, A::Close, "closebtn", 0, false},
        {"click", "SETBTN", O::Shell, A::SettingsOpen, "setbtn", 0, false},
        {"click", "macro_inset_moveleftkey_btn", O::Macros, A::None, "macro_inset_moveleftkey_btn", 0, false},
        {"click", "Macro_Inset_MoveLeftKey_Btn", O::Devices, A::None, "", 0, false},
        {"click", "control_light_status", O::Shell, A::LightingControl, "control_light_status", 0, false},
        {"click", "hs_EQ_btn_save", O::Headset, A::None, "hs_EQ_btn_save", 0, false},
        {"click", "shootdate_export_btn", O::Recoil, A::None, "shootdate_export_btn", 0, false},
        {"click", "somethingelse", O::Devices, A::None, "", 0, false},
        // Selection changes: page tabs with their sections, families of the panels.
        {"selectchanged", "deng_Op_tab", O::Shell, A::PageTab, "deng_Op_tab", 1, false},
        {"selectchanged", "Virtual7.1_Op_tab", O::Shell, A::PageTab, "Virtual7.1_Op_tab", 8, false},
        {"selectchanged", "6533_voice_Op_tab", O::Shell, A::PageTab, "6533_voice_Op_tab", 6, false},
        {"selectchanged", "device_select", O::Shell, A::DeviceSelect, "device_select", 0, false},
        {"selectchanged", "key_set_3", O::KeySet, A::None, "key_set_", 3, true},
        {"selectchanged", "key_set_FN_tier", O::KeySet, A::None, "key_set_FN_tier", 0, false},
        {"selectchanged", "polling_rate_option_2", O::SystemSettings, A::None, "polling_rate_option_", 2, true},
        {"selectchanged", "6533_eq_option_5", O::Headset, A::None, "6533_eq_option_", 5, true},
        {"selectchanged", "light_modeSelect_7", O::Lighting, A::None, "light_modeSelect_", 7, true},
        // Other types.
        {"msenter", "morvelms_key_5", O::KeySet, A::None, "morvelms_key_", 5, true},
        {"msleave", "elsewhere", O::Ignored, A::None, "", 0, false},
        {"itemselect", "device_profile_combo", O::Shell, A::ProfileChosen, "device_profile_combo", 0, false},
        {"return", "macrobuilt_edit_macroname", O::Macros, A::None, "macrobuilt_edit_macroname", 0, false},
        {"click_select_end", "device_key_light", O::Lighting, A::None, "device_key_light", 0, false},
        {"colorchanged", "deng_Color_Pallet", O::Lighting, A::None, "deng_Color_Pallet", 0, false},
        {"click_wpadd", "x", O::Ignored, A::None, "", 0, false},
        // The panels' sliders, combo and edits; the same types from other controls stay with the pages.
        {"selectchanged", "shoot_Op_tab", O::Shell, A::PageTab, "shoot_Op_tab", 10, false},
        {"valuechanged", "6533_eq_hz_slider_4", O::Headset, A::None, "6533_eq_hz_slider_", 4, true},
        {"valuechanged", "6533_MicIn_slider", O::Headset, A::None, "6533_MicIn_slider", 0, false},
        {"valuechanged", "DPI_slider_2", O::SystemSettings, A::None, "DPI_slider_", 2, true},
        {"itemselect", "custom_eq_name_combo", O::Headset, A::None, "custom_eq_name_combo", 0, false},
        {"killfocus", "bullet_delay_eidt", O::Recoil, A::None, "bullet_delay_eidt", 0, false},
        {"return", "bullet_x_eidt", O::Recoil, A::None, "bullet_x_eidt", 0, false},
        {"killfocus", "DPI_edit_1", O::SystemSettings, A::None, "DPI_edit_", 1, true},
        {"windowsize", "root", O::Shell, A::WindowSize, "", 0, false},
        {"windowsize", "other", O::Ignored, A::None, "", 0, false},
        {"windowinit", "root", O::Shell, A::WindowInit, "", 0, false},
    };
    for (const auto& c : cases) {
        const Route r = routeNotify(QString::fromLatin1(c.type), QString::fromLatin1(c.name));
        // The type is part of the label because a name alone is ambiguous: "root" is sent with
        // both windowsize and windowinit.
        const std::string label = std::string(c.type) + " " + c.name;
        EXPECT_EQ(r.owner, c.owner) << label << " went to " << routeOwnerName(r.owner);
        EXPECT_EQ(r.action, c.action) << label;
        EXPECT_EQ(r.key, QString::fromLatin1(c.key)) << label;
        EXPECT_EQ(r.argument, c.argument) << label;
        EXPECT_EQ(r.byPrefix, c.byPrefix) << label;
    }
}
