/*
 * Converts a key assignment into the state of the editor and back again. showAssignment picks the
 * category from the assignment's type and finds the matching table rows; buildAssignment goes the
 * other way and follows the state's category. captureKey changes the state in between, from a key
 * press. Nothing is kept between calls: the state, the current assignment and the default all come
 * from the caller.
 */
#include "keys/keysetstate.h"

#include <string>

#include "keys/keycodes.h"

namespace {
// Leaves out the first member, which withCodes sets to 0, so assignments that differ only there
// count as equal.
bool same(const KeyAssignment& a, const KeyAssignment& b)
{
    return a.type == b.type && a.code1 == b.code1 && a.code2 == b.code2;
}
KeyAssignment withCodes(uint8_t type, uint8_t code1, uint8_t code2)
{
    return KeyAssignment{0, type, code1, code2};
}
std::optional<KeyAssignment> row(const KeyTable& t, int r)
{
    return rowAssignment(t, r);
}
uint8_t modifierBits(int option)
{
    return modifierOptionBits(option);
}
}  // namespace

uint8_t modifierOptionBits(int option)
{
    // Options 1 to 4 give 0x01, 0x02, 0x04 and 0x08. The range check keeps a negative number from
    // becoming a shift count.
    return option >= 1 && option <= 4 ? uint8_t(1u << (option - 1)) : 0;
}

KeySetState showAssignment(const KeyAssignment& a, const KeyAssignment& def, int macroCount, bool normalLayerInFnTier)
{
    KeySetState s;
    // This test comes before the type is looked at, so a default of whatever type shows as the
    // keyboard page with no row and no capture. buildAssignment turns exactly that state back into
    // the default.
    if (same(a, def)) {
        s.category = KeySetCategory::KeyboardKey;
        return s;
    }
    int category = -1;
    switch (a.type) {
        case AssignmentType::MouseButton:
            s.mouseRow = findRow(kMouseFunctionTable, a.code1, a.code2);
            category = KeySetCategory::MouseFunction;
            break;
        case AssignmentType::Tilt:
            s.mouseRow = findRow(kMouseFunctionTable, a.code1, a.code2, KeyRows::MouseTiltFirst);
            category = KeySetCategory::MouseFunction;
            break;
        case AssignmentType::Wheel: {
            s.wheelDelay = scrollDelay(a.code1);
            s.wheelSpeed = scrollSpeed(a.code1);
            const WheelSteps steps = wheelFromCode2(a.code2);
            s.wheelCount = steps.count;
            s.wheelItem = steps.down ? 1 : 0;
            s.mouseRow = steps.down ? KeyRows::MouseWheelDown : KeyRows::MouseWheelUp;
            category = KeySetCategory::MouseFunction;
            break;
        }
        case AssignmentType::Resolution:
            s.resolutionItem = findRow(kResolutionTable, a.code1, a.code2);
            category = KeySetCategory::Resolution;
            break;
        case AssignmentType::RapidFire:
            s.fireInterval = a.code1;
            s.fireCount = a.code2;
            s.rapidFire = true;
            category = KeySetCategory::MouseFunction;
            break;
        case AssignmentType::KeyboardKey: {
            // This combination can be stored as a keyboard key but has its place on the special
            // key page, so its codes are compared before the keyboard table is searched.
            const KeyRow& tm = kSpecialKeyTable.rows[KeyRows::SpecialCtrlShiftEsc];
            if (a.code1 == tm.code1 && a.code2 == tm.code2) {
                s.specialRow = KeyRows::SpecialCtrlShiftEsc;
                category = KeySetCategory::SpecialKey;
            } else {
                s.keyboardRow = findRow(kKeyboardKeyTable, a.code1, a.code2);
                if (s.keyboardRow < 0) {
                    // A combination or a key the table has no row for: shown as a captured key.
                    s.hasCapture = true;
                    s.capturedUsage = a.code2;
                    s.capturedModifiers = a.code1;
                    s.modifierOption = 0;
                    // Each option is tested with its bit in the low and in the high half of the
                    // byte, so option 2 matches 0x22. The last match wins: 0x05 sets option 1,
                    // then 3, and stays at 3. capturedModifiers keeps the whole byte, so building
                    // loses none of the bits.
                    for (int option = 1; option <= 4; ++option)
                        if (a.code1 & (modifierBits(option) | (modifierBits(option) << 4))) s.modifierOption = option;
                }
                category = KeySetCategory::KeyboardKey;
            }
            break;
        }
        case AssignmentType::Consumer:
            s.specialRow = findRow(kSpecialKeyTable, a.code1, a.code2);
            category = KeySetCategory::SpecialKey;
            break;
        case AssignmentType::SystemControl:
            s.specialRow = findRow(kSpecialKeyTable, a.code1, a.code2, KeyRows::SpecialSystemFirst);
            s.systemItem = findRow(kSystemKeyTable, a.code1, a.code2);
            category = KeySetCategory::SpecialKey;
            break;
        case AssignmentType::Macro:
            // An index past the end of the macro list shows as no selection, and buildAssignment
            // then keeps the current assignment.
            s.macroRow = a.code1 < macroCount ? a.code1 : -1;
            s.macroEndMode = a.code2 <= 3 ? a.code2 : -1;
            category = KeySetCategory::Macro;
            break;
        case AssignmentType::MacroRepeat:
            s.macroRow = a.code1 < macroCount ? a.code1 : -1;
            s.macroRepeat = a.code2;
            s.macroEndMode = kMacroRepeatEndMode;
            category = KeySetCategory::Macro;
            break;
        case AssignmentType::RecoilKey:
            s.recoilItem = a.code1;
            category = KeySetCategory::Recoil;
            break;
        case AssignmentType::DeviceFunction: {
            const KeyRow& r7 = kSpecialKeyTable.rows[KeyRows::SpecialDeviceFunction3];
            const KeyRow& r11 = kSpecialKeyTable.rows[KeyRows::SpecialCtrlShiftEsc];
            if (a.code1 == r7.code1 && a.code2 == r7.code2)
                s.specialRow = KeyRows::SpecialDeviceFunction3;
            else if (a.code1 == r11.code1 && a.code2 == r11.code2)
                s.specialRow = KeyRows::SpecialCtrlShiftEsc;
            else
                s.specialRow = findRow(kSpecialKeyTable, a.code1, a.code2, KeyRows::SpecialDeviceFunctionFirst);
            s.deviceFunctionRow = findRow(kDeviceFunctionTable, a.code1, a.code2);
            category = KeySetCategory::SpecialKey;
            break;
        }
        case AssignmentType::DeviceFunctionPage:
            category = KeySetCategory::DeviceFunction;
            break;
        case AssignmentType::CombinationLayer:
            s.combinationRow = findRow(kCombinationLayerTable, a.code1, a.code2);
            category = KeySetCategory::Layer;
            break;
        case AssignmentType::LongPressLayer:
            s.longPressRow = findRow(kLongPressLayerTable, a.code1, a.code2);
            category = KeySetCategory::Layer;
            break;
        case AssignmentType::SharedLayer: {
            // Row 1 of the long-press table decides by its codes; whatever else comes with this
            // type is shown as row 1 of the combination table.
            const KeyRow& lp = kLongPressLayerTable.rows[1];
            if (a.code1 == lp.code1 && a.code2 == lp.code2)
                s.longPressRow = 1;
            else
                s.combinationRow = 1;
            category = KeySetCategory::Layer;
            break;
        }
        default:
            break;
    }
    if (category < 0) {
        s.visible = false;
        return s;
    }
    // Only the page is replaced here: rows found above stay in the state, but buildAssignment
    // follows the category.
    s.category = normalLayerInFnTier ? KeySetCategory::KeyboardKey : category;
    return s;
}

KeyAssignment buildAssignment(const KeySetState& s, const KeyAssignment& current, const KeyAssignment& def,
                              int macroCount)
{
    auto orCurrent = [&](std::optional<KeyAssignment> a) { return a ? *a : current; };
    switch (s.category) {
        case KeySetCategory::MouseFunction:
            // Rapid fire is checked before the row, so a mouse row left in the state has no effect
            // while it is on. The casts keep the low byte, so both numbers must already be 0 to
            // 255.
            if (s.rapidFire) return withCodes(AssignmentType::RapidFire, uint8_t(s.fireInterval), uint8_t(s.fireCount));
            // The wheel rows carry their delay, speed and step count from the wheel fields.
            if (s.mouseRow == KeyRows::MouseWheelUp || s.mouseRow == KeyRows::MouseWheelDown) {
                // The state is const, so the category is changed in a copy. The wheel case makes
                // no further call to this function.
                KeySetState wheel = s;
                wheel.category = KeySetCategory::Wheel;
                return buildAssignment(wheel, current, def, macroCount);
            }
            return orCurrent(row(kMouseFunctionTable, s.mouseRow));
        case KeySetCategory::HorizontalScroll:
            return withCodes(AssignmentType::Tilt, scrollDelaySpeed(s.swingDelay, s.swingSpeed),
                             tiltCode2(s.swingCount, s.swingItem == 1));
        case KeySetCategory::Wheel: {
            const uint8_t c1 = scrollDelaySpeed(s.wheelDelay, s.wheelSpeed);
            // Seven bits hold the count, hence the limit of 127. Three steps up give 0x03; three
            // steps down give 128 - 3 = 125, which with the top bit set is 0xFD, or -3 as a signed
            // byte. Without the limit, 130 down would give 0xFE, the code for two steps.
            const int count = s.wheelCount < 0 ? 0 : (s.wheelCount > 127 ? 127 : s.wheelCount);
            if (s.mouseRow == KeyRows::MouseWheelDown)
                return withCodes(AssignmentType::Wheel, c1, uint8_t((128 - count) | 0x80));
            return withCodes(AssignmentType::Wheel, c1, uint8_t(count & 0x7F));
        }
        case KeySetCategory::Resolution:
            return orCurrent(row(kResolutionTable, s.resolutionItem));
        case KeySetCategory::RapidFire:
            return withCodes(AssignmentType::RapidFire, uint8_t(s.fireInterval), uint8_t(s.fireCount));
        case KeySetCategory::KeyboardKey:
            if (s.hasCapture) {
                // A captured key: itself, or with the chosen modifier held.
                const uint8_t bits = s.capturedModifiers;
                // Usage 0 with a modifier bit is valid and stands for the modifier alone; only
                // when both are 0 has nothing been captured.
                if (s.capturedUsage == 0 && bits == 0) return current;
                return withCodes(AssignmentType::KeyboardKey, bits, s.capturedUsage);
            }
            // No row means the default here, whereas the macro page keeps the current assignment.
            // This matches showAssignment, which leaves the row at -1 for a default.
            if (s.keyboardRow < 0) return def;
            return orCurrent(row(kKeyboardKeyTable, s.keyboardRow));
        case KeySetCategory::SpecialKey:
            return orCurrent(row(kSpecialKeyTable, s.specialRow));
        case KeySetCategory::System:
            return orCurrent(row(kSystemKeyTable, s.systemItem));
        case KeySetCategory::Macro:
            if (s.macroRow >= 0 && s.macroRow < macroCount) {
                const int end = s.macroEndMode < 0 ? 0 : s.macroEndMode;
                if (end == kMacroRepeatEndMode)
                    return withCodes(AssignmentType::MacroRepeat, uint8_t(s.macroRow),
                                     uint8_t(s.macroRepeat < 0 ? 0 : (s.macroRepeat > 255 ? 255 : s.macroRepeat)));
                return withCodes(AssignmentType::Macro, uint8_t(s.macroRow), uint8_t(end));
            }
            return current;
        case KeySetCategory::Recoil:
            return withCodes(AssignmentType::RecoilKey, uint8_t(s.recoilItem < 0 ? 0 : s.recoilItem), 0);
        case KeySetCategory::DeviceFunction:
            return orCurrent(row(kDeviceFunctionTable, s.deviceFunctionRow));
        case KeySetCategory::Layer: {
            // The long-press row is read last and so wins if both tables give an assignment; with
            // neither, the current one stays.
            KeyAssignment a = current;
            if (auto c = row(kCombinationLayerTable, s.combinationRow)) a = *c;
            if (auto l = row(kLongPressLayerTable, s.longPressRow)) a = *l;
            return a;
        }
        default:
            return def;
    }
}

bool captureKey(KeySetState& s, unsigned evdevCode, std::string* nameKey)
{
    const auto match = evdevToAssignment(evdevCode);
    // Returns before the state is touched, so an ignored key leaves an earlier capture as it was.
    if (!match || match->assignment.type != AssignmentType::KeyboardKey) return false;
    s.category = KeySetCategory::KeyboardKey;
    s.keyboardRow = -1;
    s.hasCapture = true;
    if (match->row >= 0 && match->row < 8) {
        const int m = match->row;
        // Folds the eight modifier rows onto four options: rows 0 to 3 give 1 to 4, and row 4
        // gives 5 % 5 + 5 / 5 = 1, up to row 7 with 4. The bits are replaced, not added, so a
        // second modifier takes the place of the first, while a usage captured earlier stays.
        s.modifierOption = (m + 1) % 5 + (m + 1) / 5;
        s.capturedModifiers = modifierBits(s.modifierOption);
        if (nameKey) nameKey->clear();
        return true;
    }
    // capturedModifiers is left alone, so option 1 followed by an ordinary key builds that key
    // with 0x01 held.
    if (s.modifierOption < 0) s.modifierOption = 0;
    s.capturedUsage = match->assignment.code2;
    if (nameKey) *nameKey = std::string(match->nameKey);
    return true;
}

bool categoryOffered(int category, int deviceKind)
{
    if (category < 0 || category >= KeySetCategory::Count) return false;
    if (deviceKind == 1) return category != KeySetCategory::Resolution && category != KeySetCategory::Recoil;
    return true;
}
