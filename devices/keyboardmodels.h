#pragma once
// Keyboard models of the family, the reference layout that ties the page's 126 key positions to
// the keyboard's key slots, and the per-model corrections.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kKeyPositionCount = 126;
inline constexpr uint8_t kNoSlot = 255;

struct KeyboardModel {
    int index = -1;
    const char* name = "";
};

enum KeyboardModelIndex : int {
    MODEL_CORIN = 0,
    MODEL_BRISK = 1,
    MODEL_ARDENT = 2,
    MODEL_PAIR = 3,
    MODEL_ARDENT_ARGB = 4,
    MODEL_QUILL = 5,
    MODEL_WREN = 6,
    MODEL_FABLE = 7,
    MODEL_TUNDRA = 9,
    MODEL_LUMEN = 10,
    MODEL_SABLE = 12,
    MODEL_WREN_HHKB = 13,
    MODEL_WREN_WK = 14,
};

// Recognises the model from the product ID, the HID version of the command interface and the
// variant byte (device information byte 7). For product 0x024F the version decides unless the
// variant is 1 or 2; for product 0x5112 only the variant counts. None for anything else.
std::optional<KeyboardModel> identifyModel(uint16_t productId, uint16_t hidVersion, uint8_t variant);
const char* keyboardModelName(int modelIndex);
// Page and key panel a keyboard shows before the keyboard itself says which model it is.
int defaultKeyboardModel(uint16_t productId);  // "" for an unknown index

// The model name the program currently works with (the last keyboard recognised). One value for
// the whole program: the lighting engine picks its LED arrangement tables by it.
std::string currentKeyboardModelName();
void setCurrentKeyboardModelName(const std::string& name);

// The default assignment (type, code, code) that marks the key slot of each page position.
extern const std::array<std::array<uint8_t, 3>, kKeyPositionCount> kReferenceLayout;

// Page position -> key slot (255: none) and page position -> LED number (255: none).
struct KeyPositionMaps {
    std::array<uint8_t, kKeyPositionCount> keySlot{};
    std::array<uint8_t, kKeyPositionCount> ledNumber{};
};
// Each position gets the first slot k < slotCount whose three default-map bytes equal its
// reference assignment; its LED number is byte k of the LED index table.
KeyPositionMaps buildKeyPositionMaps(const uint8_t* defaultKeyMap, int slotCount, const uint8_t* ledIndexTable);

// Keys with a function on the Fn layer: slots whose default Fn-layer entry starts with a byte
// other than 0 and 255.
struct FnLayerData {
    std::array<uint8_t, kKeyPositionCount> fnSlot{};  // page position -> key slot, 255 = none
    std::vector<int> fnPositions;                     // ascending page positions
};
FnLayerData buildFnLayerData(const KeyPositionMaps& maps, const uint8_t* defaultFnMap, int slotCount);

// Models whose page shows no per-key preview (LED controls always black).
bool modelHasNoKeyPreview(const std::string& modelName);
// Corrections of the LED position map made before custom colours are sent. Returns the page
// positions it set.
std::vector<int> applyCustomColourLedCorrections(std::array<uint8_t, kKeyPositionCount>& ledNumber, uint16_t productId,
                                                 uint16_t hidVersion, const std::string& modelName);
// The model that repeats page position 63 in key slot 87.
inline constexpr int kRepeatedKeyPosition = 63;
inline constexpr int kRepeatedKeySlot = 87;
