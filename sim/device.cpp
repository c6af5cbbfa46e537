// The firmware side of an emulated product: factory memory, the command protocol, receivers,
// notifications and fault injection.
#include <algorithm>
#include <cstring>

#include "sim/internal.h"

namespace sim {

namespace {

// Factory key map of the keyboards: one slot per key, in the keyboard's scan order. Each entry is
// the key's assignment: type, then two code bytes (0x20 = modifier mask + keyboard usage,
// 0x30 = consumer usage, 0xA0/0xD0 = device functions).
constexpr uint8_t kKeyboardDefaultMap[126][3] = {
    {0x20, 0x00, 0x29}, {0x20, 0x00, 0x3A}, {0x20, 0x00, 0x3B}, {0x20, 0x00, 0x3C}, {0x20, 0x00, 0x3D},
    {0x20, 0x00, 0x3E}, {0x20, 0x00, 0x3F}, {0x20, 0x00, 0x40}, {0x20, 0x00, 0x41}, {0x20, 0x00, 0x42},
    {0x20, 0x00, 0x43}, {0x20, 0x00, 0x44}, {0x20, 0x00, 0x45}, {0x20, 0x00, 0x46}, {0x20, 0x00, 0x47},
    {0x20, 0x00, 0x48}, {0xA0, 0x1B, 0x00}, {0xA0, 0x24, 0x00}, {0xA0, 0xAB, 0x00}, {0x30, 0xCD, 0x00},
    {0x30, 0xE2, 0x00}, {0x20, 0x00, 0x35}, {0x20, 0x00, 0x1E}, {0x20, 0x00, 0x1F}, {0x20, 0x00, 0x20},
    {0x20, 0x00, 0x21}, {0x20, 0x00, 0x22}, {0x20, 0x00, 0x23}, {0x20, 0x00, 0x24}, {0x20, 0x00, 0x25},
    {0x20, 0x00, 0x26}, {0x20, 0x00, 0x27}, {0x20, 0x00, 0x2D}, {0x20, 0x00, 0x2E}, {0x20, 0x00, 0x2A},
    {0x20, 0x00, 0x49}, {0x20, 0x00, 0x4A}, {0x20, 0x00, 0x4B}, {0x20, 0x00, 0x53}, {0x20, 0x00, 0x54},
    {0x20, 0x00, 0x55}, {0x20, 0x00, 0x56}, {0x20, 0x00, 0x2B}, {0x20, 0x00, 0x14}, {0x20, 0x00, 0x1A},
    {0x20, 0x00, 0x08}, {0x20, 0x00, 0x15}, {0x20, 0x00, 0x17}, {0x20, 0x00, 0x1C}, {0x20, 0x00, 0x18},
    {0x20, 0x00, 0x0C}, {0x20, 0x00, 0x12}, {0x20, 0x00, 0x13}, {0x20, 0x00, 0x2F}, {0x20, 0x00, 0x30},
    {0x20, 0x00, 0x31}, {0x20, 0x00, 0x4C}, {0x20, 0x00, 0x4D}, {0x20, 0x00, 0x4E}, {0x20, 0x00, 0x5F},
    {0x20, 0x00, 0x60}, {0x20, 0x00, 0x61}, {0x20, 0x00, 0x32}, {0x20, 0x00, 0x39}, {0x20, 0x00, 0x04},
    {0x20, 0x00, 0x16}, {0x20, 0x00, 0x07}, {0x20, 0x00, 0x09}, {0x20, 0x00, 0x0A}, {0x20, 0x00, 0x0B},
    {0x20, 0x00, 0x0D}, {0x20, 0x00, 0x0E}, {0x20, 0x00, 0x0F}, {0x20, 0x00, 0x33}, {0x20, 0x00, 0x34},
    {0x20, 0x00, 0x28}, {0x20, 0x00, 0x5C}, {0x20, 0x00, 0x5D}, {0x20, 0x00, 0x5E}, {0x20, 0x00, 0x8A},
    {0x20, 0x00, 0x8B}, {0x20, 0x00, 0x90}, {0x20, 0x00, 0x91}, {0x20, 0x00, 0x88}, {0x20, 0x02, 0x00},
    {0x20, 0x00, 0x1D}, {0x20, 0x00, 0x1B}, {0x20, 0x00, 0x06}, {0x20, 0x00, 0x19}, {0x20, 0x00, 0x05},
    {0x20, 0x00, 0x11}, {0x20, 0x00, 0x10}, {0x20, 0x00, 0x36}, {0x20, 0x00, 0x37}, {0x20, 0x00, 0x38},
    {0x20, 0x20, 0x00}, {0x20, 0x00, 0x52}, {0x20, 0x00, 0x59}, {0x20, 0x00, 0x5A}, {0x20, 0x00, 0x5B},
    {0x20, 0x00, 0x87}, {0x20, 0x00, 0x89}, {0x20, 0x00, 0x64}, {0x20, 0x00, 0x85}, {0x20, 0x00, 0x00},
    {0x20, 0x01, 0x00}, {0x20, 0x08, 0x00}, {0x20, 0x04, 0x00}, {0x20, 0x00, 0x2C}, {0x20, 0x40, 0x00},
    {0xA0, 0x01, 0x00}, {0x20, 0x00, 0x65}, {0x20, 0x10, 0x00}, {0x20, 0x00, 0x50}, {0x20, 0x00, 0x51},
    {0x20, 0x00, 0x4F}, {0x20, 0x00, 0x62}, {0x20, 0x00, 0x63}, {0x20, 0x00, 0x58}, {0x20, 0x00, 0x57},
    {0xD0, 0xA2, 0x01}, {0xD0, 0xA2, 0x02}, {0xD0, 0xA2, 0x03}, {0xD0, 0xA2, 0x04}, {0xD0, 0xA2, 0x05},
    {0x20, 0x80, 0x00},
};

// Fn layer of the keyboards: media and launch keys on F1..F12 (slots 1..12), the rest empty.
constexpr uint8_t kKeyboardFnKeys[12][3] = {
    {0x30, 0x83, 0x01}, {0x30, 0xEA, 0x00}, {0x30, 0xE9, 0x00}, {0x30, 0xE2, 0x00},
    {0x30, 0xB7, 0x00}, {0x30, 0xB6, 0x00}, {0x30, 0xCD, 0x00}, {0x30, 0xB5, 0x00},
    {0x30, 0x8A, 0x01}, {0x30, 0x23, 0x02}, {0x30, 0x92, 0x01}, {0x30, 0x94, 0x01},
};

// Factory button map of the mice: left, right, middle, back, forward, resolution up/down/cycle,
// a device function, two consumer functions, then five spare slots.
constexpr uint8_t kMouseDefaultMap[16][3] = {
    {0x10, 0x01, 0x00}, {0x10, 0x02, 0x00}, {0x10, 0x04, 0x00}, {0x10, 0x10, 0x00},
    {0x10, 0x08, 0x00}, {0x13, 0x01, 0x00}, {0x13, 0x02, 0x00}, {0x13, 0x03, 0x00},
    {0xA0, 0x1B, 0x00}, {0x16, 0x90, 0x01}, {0x14, 0x78, 0x02}, {0x13, 0x04, 0x00},
    {0x13, 0x05, 0x00}, {0xA0, 0x1C, 0x00}, {0x10, 0x20, 0x00}, {0x10, 0x40, 0x00},
};

// 126 slots of three bytes, so the profiles lie back to back at 0, 378 and 756. Mice use the same
// spacing although they fill only 48 bytes of each.
constexpr int kKeyMapStride = 378;
// The last profile starts at 756 and has 512 bytes of room, 1268 in all.
constexpr int kKeyMapArea = 2 * kKeyMapStride + 512;
// What is left of a 64-byte frame after its eight header bytes.
constexpr int kMaxPayload = 56;

// Fixed properties of a product. The slot and macro counts size the memory areas, and the stride
// is the distance in bytes between the settings blocks of two profiles.
struct ProductTraits {
    uint16_t vendorId, productId, version;
    int keySlots, macroUnits, settingsStride;
    bool keyboard, mouse, receiver, headset;
};

ProductTraits traitsOf(const DeviceSpec& spec)
{
    switch (spec.product) {
        case SimProduct::Keyboard:
            return {0x05AC, 0x024F, 0x0200, 126, 32, 64, true, false, false, false};
        case SimProduct::KeyboardReceiver:
            return {0x05AC, 0x0000, 0x0200, 126, 32, 64, true, false, true, false};
        case SimProduct::Keyboard5112:
            return {0x320F, 0x5112, 0x0100, 126, 32, 64, true, false, false, false};
        case SimProduct::Mouse:
            return {0x320F, 0x0000, kMouseVersionWired, 16, 16, 128, false, true, false, false};
        case SimProduct::MouseReceiver:
            return {0x320F, 0x0000, kMouseVersionReceiver, 16, 16, 128, false, true, true, false};
        case SimProduct::MousePad:
            return {0x320F, 0x0000, kMousePadVersion, 0, 0, 64, false, false, false, false};
        case SimProduct::Headset:
            return {0x0C76, 0x0000, 0x0100, 0, 0, 64, false, false, false, true};
    }
    // A value outside the enumeration gets all zeros: no slots, no macros and no product flags.
    return {};
}

// Stores the low byte first. The caller must make sure that at + 1 is inside the vector, as
// nothing is checked here.
void put16(std::vector<uint8_t>& v, size_t at, unsigned value)
{
    v[at] = static_cast<uint8_t>(value);
    v[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// Sums bytes 3 to 63, leaving out the report ID and the checksum itself, so it gives the same
// result before and after bytes 1 and 2 are filled in. The largest sum, 61 x 255 = 15555, fits 16
// bits. The frame must be a full 64 bytes.
uint16_t frameChecksum(const uint8_t* frame)
{
    unsigned sum = 0;
    for (int i = 3; i < 64; ++i) sum += frame[i];
    return static_cast<uint16_t>(sum);
}

// Identity comes first, because the node paths and records are made from it; the factory memory
// comes last, because it reads the product ID, the receiver flag and the settings stride set here.
CEmulatedDevice::CEmulatedDevice(std::shared_ptr<SimSync> sync, int id, const DeviceSpec& spec)
    : m_sync(std::move(sync)), m_id(id), m_spec(spec)
{
    ProductTraits t = traitsOf(spec);
    m_vendorId = t.vendorId;
    m_productId = t.productId;
    m_version = spec.version >= 0 ? static_cast<uint16_t>(spec.version) : t.version;
    m_receiver = t.receiver;
    // Only a receiver can have a sleeping device behind it; for other products the request is
    // dropped.
    m_asleep = t.receiver && spec.asleep;
    m_faults = spec.faults;
    m_settingsStride = t.settingsStride;
    m_consumerReportId = t.headset ? kHeadsetConsumerReportId : kConsumerReportId;

    // Makes one node per interface and one record per top-level collection. The collection number
    // is the position in the descriptor counted from 1, so the vendor channel of device 5 with IDs
    // 320F:5112 becomes sim:5.1#vid_320f&pid_5112&mi_01&col04. A single collection gets no col
    // part and number 0. The back pointer to the device is plain and is cleared by detachLocked.
    auto addNode = [&](int interfaceNumber, std::vector<uint8_t> descriptor) {
        auto node = std::make_shared<SimNode>();
        node->device = this;
        node->interfaceNumber = interfaceNumber;
        node->node = "sim:" + std::to_string(id) + "." + std::to_string(interfaceNumber);
        node->descriptor = std::move(descriptor);
        node->collections = scanTopLevelCollections(node->descriptor);
        size_t count = node->collections.size();
        for (size_t c = 0; c < count; ++c) {
            char suffix[64];
            if (count > 1) {
                std::snprintf(suffix, sizeof suffix, "#vid_%04x&pid_%04x&mi_%02x&col%02x", m_vendorId, m_productId,
                              interfaceNumber, static_cast<unsigned>(c + 1));
            } else {
                std::snprintf(suffix, sizeof suffix, "#vid_%04x&pid_%04x&mi_%02x", m_vendorId, m_productId,
                              interfaceNumber);
            }
            HidDeviceRecord r;
            r.path = node->node + suffix;
            r.vendorId = m_vendorId;
            r.productId = m_productId;
            r.version = m_version;
            r.interfaceNumber = interfaceNumber;
            r.collectionNumber = count > 1 ? static_cast<int>(c + 1) : 0;
            r.usagePage = node->collections[c].usagePage;
            r.usage = node->collections[c].usage;
            node->records.push_back(std::move(r));
        }
        m_nodes.push_back(std::move(node));
    };
    // The headset has just interface 3. Everything else has a boot interface 0 and the command
    // interface 1; a product that is not a mouse, the mouse pad included, takes the keyboard
    // descriptor for interface 0.
    if (t.headset) {
        addNode(3, headsetInterfaceDescriptor());
    } else {
        addNode(0, t.mouse ? bootMouseDescriptor() : bootKeyboardDescriptor());
        addNode(1, commandInterfaceDescriptor());
    }
    buildFactoryContents();
}

CEmulatedDevice::~CEmulatedDevice() = default;

// Sizes and fills every memory area. An area the product lacks is left with size zero, and the
// bounds checks in executeLocked then refuse any access to it that carries data.
void CEmulatedDevice::buildFactoryContents()
{
    ProductTraits t = traitsOf(m_spec);
    int slots = t.keySlots;
    // The info block names the keyboard behind a receiver, not the receiver, whose own product ID
    // is 0. Without a linked product it names 0x024F.
    uint16_t innerProduct = m_productId;
    if (m_spec.product == SimProduct::KeyboardReceiver)
        innerProduct = m_spec.linkedProduct ? m_spec.linkedProduct : 0x024F;

    m_info.assign(34, 0);
    m_info[0] = 1;     // firmware major
    m_info[1] = 0x07;  // firmware minor
    put16(m_info, 2, innerProduct);
    // A receiver counts as the kind of device it serves; 3 is left for products that are neither
    // keyboard, mouse nor headset.
    m_info[4] = static_cast<uint8_t>(t.keyboard ? 1 : t.mouse ? 2 : t.headset ? 7 : 3);
    m_info[5] = static_cast<uint8_t>(slots);
    m_info[6] = static_cast<uint8_t>(t.macroUnits);
    if (t.keyboard) {
        // A variant given in the spec wins; a negative one selects the default, which is 1 for
        // product 0x5112 and 0 for the others.
        int defaultVariant = innerProduct == 0x5112 ? 1 : 0;
        m_info[7] = static_cast<uint8_t>(m_spec.variant >= 0 ? m_spec.variant : defaultVariant);
    }
    if (t.mouse) {
        put16(m_info, 9, m_spec.sensor >= 0 ? static_cast<unsigned>(m_spec.sensor) : 0x3325u);
        m_info[11] = 100;        // counts per inch per step
        put16(m_info, 12, 73);   // steps: 100..4900 by 100, then by 200 up to 9900
        put16(m_info, 14, 100);  // lowest resolution
    }

    // Settings: one block per profile; byte 0 of the area is the active profile (0).
    m_settings.assign(static_cast<size_t>(3 * m_settingsStride), 0);
    static const uint8_t colours[3][3] = {{0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x80, 0xFF}};
    // Writes start at b + 1, so byte 0 of each block stays zero; in the first block that byte is
    // the active profile.
    for (int p = 0; p < 3; ++p) {
        size_t b = static_cast<size_t>(p * m_settingsStride);
        // Keyboards leave the factory on the colour spectrum (effect 19), as the program's default
        // keyboard profiles have it; the other products on effect 1.
        m_settings[b + 1] = t.keyboard ? 19 : 1;  // effect
        m_settings[b + 2] = 4;                    // brightness
        m_settings[b + 3] = 1;                    // speed, inverted (3 - 2)
        m_settings[b + 5] = 1;                    // multicolour
        std::memcpy(&m_settings[b + 6], colours[p], 3);
        if (t.mouse) {
            m_settings[b + 11] = 0;                               // report rate option
            m_settings[b + 12] = 0;                               // active resolution stage
            // A step is a zero-based index, 100 + 100 x step in this range: step 3 is 400 and step
            // 47 is 4800.
            static const uint16_t steps[5] = {3, 7, 15, 31, 47};  // 400, 800, 1600, 3200, 4800
            static const uint8_t stageColours[5][3] = {
                {0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}, {0xFF, 0xFF, 0}, {0xFF, 0, 0xFF}};
            for (int s = 0; s < 5; ++s) {
                // Each stage takes nine bytes. The fifth starts at offset 50 and ends at 58, just
                // clear of the fields from offset 60 on.
                size_t r = b + 14 + static_cast<size_t>(9 * s);
                m_settings[r] = 1;
                put16(m_settings, r + 2, steps[s]);
                put16(m_settings, r + 4, steps[s]);
                std::memcpy(&m_settings[r + 6], stageColours[s], 3);
            }
            put16(m_settings, b + 60, 1920);
            put16(m_settings, b + 62, 1080);
            put16(m_settings, b + 68, 0x0107);  // firmware build, reported after the block
        }
    }

    // Both default maps are 512 bytes long whatever the number of slots, so a read past the last
    // slot but inside the area returns zeros.
    m_defaultKeyMap.assign(512, 0);
    m_defaultFnMap.assign(512, 0);
    m_ledIndex.assign(slots > 0 ? 170 : 0, 0);
    if (t.keyboard) {
        for (int k = 0; k < 126; ++k) std::memcpy(&m_defaultKeyMap[3 * k], kKeyboardDefaultMap[k], 3);
        // The function keys start one slot in, because slot 0 holds usage 0x29 (Escape), which has
        // no entry on this layer.
        for (int k = 0; k < 12; ++k) std::memcpy(&m_defaultFnMap[3 * (k + 1)], kKeyboardFnKeys[k], 3);
        for (int k = 0; k < 126; ++k) m_ledIndex[k] = static_cast<uint8_t>(k);
    } else if (t.mouse) {
        for (int k = 0; k < 16; ++k) std::memcpy(&m_defaultKeyMap[3 * k], kMouseDefaultMap[k], 3);
        // Slots 0 to 14 map to themselves and the last one to index 0.
        for (int k = 0; k < 16; ++k) m_ledIndex[k] = static_cast<uint8_t>(k < 15 ? k : 0);
    }
    if (slots > 0) {
        m_keyMaps.assign(kKeyMapArea, 0);
        m_fnMaps.assign(kKeyMapArea, 0);
        // Each profile starts as a copy of the defaults, 378 bytes for a keyboard and 48 for a
        // mouse; the rest of its stretch stays zero.
        for (int p = 0; p < 3; ++p) {
            std::copy_n(m_defaultKeyMap.begin(), 3 * slots, m_keyMaps.begin() + p * kKeyMapStride);
            std::copy_n(m_defaultFnMap.begin(), 3 * slots, m_fnMaps.begin() + p * kKeyMapStride);
        }
    } else {
        // Without slots the default maps sized above are emptied again, so that key map commands
        // fail for such products.
        m_defaultKeyMap.clear();
        m_defaultFnMap.clear();
        m_keyMaps.clear();
        m_fnMaps.clear();
    }
    // One macro unit is 128 bytes: 4096 bytes for keyboards, 2048 for mice.
    m_macros.assign(static_cast<size_t>(t.macroUnits) * 128, 0);
    m_customLighting.assign(t.keyboard ? 8 * 512 : 0, 0);
    m_recoil.assign(t.mouse ? 8192 : 0, 0);
    m_status.assign(16, 0);
    m_status[0] = m_receiver ? 80 : 100;  // battery percent
    m_status[1] = m_receiver ? 2 : 0;     // on battery / external power
    m_lightFrame.assign(t.headset ? 0 : 512, 0);
}

// Returns a pointer into live memory, so the caller must hold the mutex for as long as it uses the
// result. An area the product lacks is an empty vector; null is returned only for a value outside
// the enumeration.
std::vector<uint8_t>* CEmulatedDevice::areaLocked(Area area)
{
    switch (area) {
        case Area::DeviceInfo:
            return &m_info;
        case Area::Settings:
            return &m_settings;
        case Area::KeyMap:
            return &m_keyMaps;
        case Area::DefaultKeyMap:
            return &m_defaultKeyMap;
        case Area::FnMap:
            return &m_fnMaps;
        case Area::DefaultFnMap:
            return &m_defaultFnMap;
        case Area::LedIndexTable:
            return &m_ledIndex;
        case Area::MacroMemory:
            return &m_macros;
        case Area::CustomLighting:
            return &m_customLighting;
        case Area::RecoilData:
            return &m_recoil;
        case Area::Status:
            return &m_status;
        case Area::LightFrame:
            return &m_lightFrame;
    }
    return nullptr;
}

// Reuses the switch above. Casting const away does no harm here, because that function changes
// nothing and the result is const again.
const std::vector<uint8_t>* CEmulatedDevice::areaLocked(Area area) const
{
    return const_cast<CEmulatedDevice*>(this)->areaLocked(area);
}

size_t CEmulatedDevice::areaSize(Area area) const
{
    std::lock_guard lock(m_sync->mutex);
    const auto* a = areaLocked(area);
    return a ? a->size() : 0;
}

// Returns a copy cut to what exists: 10 bytes from offset 30 of the 34-byte info block yield 4. An
// offset at or past the end yields an empty vector.
std::vector<uint8_t> CEmulatedDevice::memory(Area area, size_t offset, size_t length) const
{
    std::lock_guard lock(m_sync->mutex);
    const auto* a = areaLocked(area);
    if (!a || offset >= a->size()) return {};
    size_t n = std::min(length, a->size() - offset);
    return std::vector<uint8_t>(a->begin() + static_cast<long>(offset), a->begin() + static_cast<long>(offset + n));
}

// All or nothing, unlike the read above: a range that does not fit is refused and nothing is
// written. The offset is tested before the subtraction, which would otherwise wrap.
bool CEmulatedDevice::setMemory(Area area, size_t offset, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_sync->mutex);
    auto* a = areaLocked(area);
    if (!a || offset > a->size() || bytes.size() > a->size() - offset) return false;
    std::copy(bytes.begin(), bytes.end(), a->begin() + static_cast<long>(offset));
    // The info block, the status and the light frame are not reported as changed memory, and
    // neither is an empty write.
    if (area != Area::DeviceInfo && area != Area::Status && area != Area::LightFrame && !bytes.empty())
        memoryChangedLocked();
    return true;
}

int CEmulatedDevice::activeProfile() const
{
    std::lock_guard lock(m_sync->mutex);
    return m_settings.empty() ? 0 : m_settings[0];
}

bool CEmulatedDevice::softwareLighting() const
{
    std::lock_guard lock(m_sync->mutex);
    return m_softwareLighting;
}

bool CEmulatedDevice::transferOpen() const
{
    std::lock_guard lock(m_sync->mutex);
    return m_transferOpen;
}

uint64_t CEmulatedDevice::lightFrameCount() const
{
    std::lock_guard lock(m_sync->mutex);
    return m_lightFrames;
}

// The colours of one LED are spread over three stored reports. LEDs 0 to 6 use reports 0 to 2,
// LEDs 7 to 12 use reports 3 to 5, one report per colour, with values from byte 4 on. Green of LED
// 9 is therefore byte 6 of report 4. An index out of range gives black.
std::array<uint8_t, 3> CEmulatedDevice::headsetLed(int bank, int led) const
{
    std::lock_guard lock(m_sync->mutex);
    std::array<uint8_t, 3> rgb{};
    if (bank < 0 || bank > 1 || led < 0 || led > 12) return rgb;
    for (int c = 0; c < 3; ++c) {
        const auto& report = m_headsetReports[static_cast<size_t>(bank)][static_cast<size_t>(led < 7 ? c : 3 + c)];
        rgb[static_cast<size_t>(c)] = report[static_cast<size_t>(4 + (led < 7 ? led : led - 7))];
    }
    return rgb;
}

bool CEmulatedDevice::plugged() const
{
    std::lock_guard lock(m_sync->mutex);
    return m_plugged;
}

std::vector<std::string> CEmulatedDevice::paths() const
{
    std::lock_guard lock(m_sync->mutex);
    std::vector<std::string> out;
    for (const auto& n : m_nodes)
        for (const auto& r : n->records) out.push_back(r.path);
    return out;
}

void CEmulatedDevice::setFaults(const FaultSettings& faults)
{
    std::lock_guard lock(m_sync->mutex);
    m_faults = faults;
    // Restarted so that removeAfterFrames counts from this call and not from the creation of the
    // device.
    m_framesAnswered = 0;
}

FaultSettings CEmulatedDevice::faults() const
{
    std::lock_guard lock(m_sync->mutex);
    // Positive counters are used up in place, so this shows what is left of them, not what was
    // set.
    return m_faults;
}

void CEmulatedDevice::setAsleep(bool asleep)
{
    std::lock_guard lock(m_sync->mutex);
    m_asleep = m_receiver && asleep;
}

bool CEmulatedDevice::asleep() const
{
    std::lock_guard lock(m_sync->mutex);
    return m_asleep;
}

std::vector<RecordedFrame> CEmulatedDevice::frames() const
{
    std::lock_guard lock(m_sync->mutex);
    std::vector<RecordedFrame> out;
    out.reserve(m_frames.size());
    forEachFrameLocked([&](const RecordedFrame& f) { out.push_back(f); });
    return out;
}

// Command 0 selects every command. The test on the report ID keeps the headset's light reports
// out.
std::vector<RecordedFrame> CEmulatedDevice::commandFrames(uint8_t command) const
{
    std::lock_guard lock(m_sync->mutex);
    std::vector<RecordedFrame> out;
    forEachFrameLocked([&](const RecordedFrame& f) {
        if (f.reportId() == kCommandReportId && (command == 0 || f.command() == command)) out.push_back(f);
    });
    return out;
}

size_t CEmulatedDevice::frameCount() const
{
    std::lock_guard lock(m_sync->mutex);
    return m_frames.size();
}

void CEmulatedDevice::clearFrames()
{
    std::lock_guard lock(m_sync->mutex);
    m_frames.clear();
    // Must be reset together with the list: the record refills from index 0, and the first
    // overwrite once it is full has to hit that oldest entry.
    m_framesHead = 0;
}

// Skips nodes that are gone. The pointer stays owned by m_nodes.
SimNode* CEmulatedDevice::nodeLocked(int interfaceNumber) const
{
    for (const auto& n : m_nodes)
        if (n->interfaceNumber == interfaceNumber && !n->gone) return n.get();
    return nullptr;
}

// Finds the node by page and report ID instead of a fixed interface number, because the consumer
// collection sits on interface 1 for most products and on interface 3 for the headset.
SimNode* CEmulatedDevice::consumerNodeLocked() const
{
    for (const auto& n : m_nodes) {
        if (n->gone) continue;
        for (const auto& c : n->collections)
            if (c.usagePage == 0x0C && c.input.count(m_consumerReportId)) return n.get();
    }
    return nullptr;
}

// Copies the report into a pending entry, so the caller's buffer is free again on return. Empty
// reports and those over 64 bytes are refused.
bool CEmulatedDevice::sendInputLocked(SimNode& node, const uint8_t* report, size_t length, Clock::time_point readyAt)
{
    if (!m_plugged || node.gone || length == 0 || length > 64) return false;
    PendingReport r;
    r.readyAt = readyAt;
    r.length = static_cast<uint8_t>(length);
    std::memcpy(r.data.data(), report, length);
    node.deliverLocked(r);
    return true;
}

// Sends the code low byte first after the report ID: 0x1002 from a keyboard goes out as 03 02 10.
// A sleeping device behind a receiver sends nothing. The smallest time point makes the report
// ready at once.
bool CEmulatedDevice::sendNotification(uint16_t code)
{
    std::lock_guard lock(m_sync->mutex);
    if (!m_plugged || (m_receiver && m_asleep)) return false;
    SimNode* node = consumerNodeLocked();
    if (!node) return false;
    uint8_t report[3] = {m_consumerReportId, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    return sendInputLocked(*node, report, sizeof report, Clock::time_point::min());
}

// Phase 1 gives 0x05xx and phase 2 gives 0x06xx, with the slot in the low byte: slot 5 in phase 2
// is 0x0605.
bool CEmulatedDevice::notifyKey(uint8_t slot, int phase)
{
    if (phase != 1 && phase != 2) return false;
    return sendNotification(static_cast<uint16_t>((phase == 1 ? 0x0500 : 0x0600) | slot));
}

// Acts like a switch made on the device itself: the memory is changed first and the notification
// follows, so a host that reads back on receiving it finds the new profile. A negative second
// selector means none; the upper limit of 15 keeps it within its four bits of the code.
bool CEmulatedDevice::switchProfile(int profile, int secondSelector)
{
    if (profile < 0 || profile > 2 || secondSelector > 15) return false;
    {
        // The lock is held for this block only, because sendNotification takes it again.
        std::lock_guard lock(m_sync->mutex);
        if (!m_plugged || (m_receiver && m_asleep) || m_settings.empty()) return false;
        m_settings[0] = static_cast<uint8_t>(profile);
        memoryChangedLocked();
        bool mouse = m_spec.product == SimProduct::Mouse || m_spec.product == SimProduct::MouseReceiver;
        // Only mice store the selector, as the active resolution stage of the new profile; for
        // other products it appears in the code alone.
        if (mouse && secondSelector >= 0)
            m_settings[static_cast<size_t>(profile * m_settingsStride + 12)] = static_cast<uint8_t>(secondSelector);
    }
    // Profile 2 alone gives 0x1002; with selector 3 it gives 0x1132.
    uint16_t code = secondSelector < 0 ? static_cast<uint16_t>(0x1000 | profile)
                                       : static_cast<uint16_t>(0x1100 | (secondSelector << 4) | profile);
    return sendNotification(code);
}

// Passes the bytes on as given, so the caller supplies the report ID where the interface uses one.
// The sleep state is not consulted here.
bool CEmulatedDevice::sendInputReport(int interfaceNumber, const std::vector<uint8_t>& report)
{
    std::lock_guard lock(m_sync->mutex);
    SimNode* node = nodeLocked(interfaceNumber);
    if (!node) return false;
    return sendInputLocked(*node, report.data(), report.size(), Clock::time_point::min());
}

// A counter of 0 means the fault is off, and any other value means it is on. An onlyCommand of 0
// lets it hit every command.
bool CEmulatedDevice::faultApplies(int counter, uint8_t command) const
{
    if (counter == 0) return false;
    return m_faults.onlyCommand == 0 || m_faults.onlyCommand == command;
}

// Takes one output report, with its ID in the first byte, and returns the accepted length or -1.
// The frame is recorded before it is acted on, so frames that are refused or left unanswered also
// show up in the record.
int CEmulatedDevice::receiveLocked(SimNode& node, const uint8_t* data, size_t length)
{
    if (length == 0 || length > 64) return -1;
    uint32_t bytes = 0;
    // The limit is the declared data size plus one byte for the ID, 64 for a command. A shorter
    // report is accepted and padded with zeros below.
    if (!node.hasOutputReport(data[0], &bytes) || length > bytes + 1) return -1;  // the pipe stalls
    uint8_t report[64] = {};
    std::memcpy(report, data, length);

    if (report[0] == kCommandReportId) {
        // With a value of 3 three command frames get through and the fourth pulls the plug,
        // unrecorded; 0 does so on the first and a negative value never. Light reports do not
        // count.
        if (m_faults.removeAfterFrames >= 0 && m_framesAnswered >= static_cast<uint64_t>(m_faults.removeAfterFrames)) {
            if (m_emulator) m_emulator->unplugLocked(this);  // pulled out in the middle of a transfer
            return -1;
        }
        ++m_framesAnswered;
    }
    RecordedFrame f;
    f.time = Clock::now();
    f.interfaceNumber = node.interfaceNumber;
    f.length = static_cast<uint8_t>(length);
    std::memcpy(f.bytes.data(), report, 64);
    if (m_frames.size() < kMaxRecordedFrames) {
        // All the room at once: only the pages written become resident, and nothing is copied
        // or left behind as the record grows.
        if (m_frames.capacity() == 0) m_frames.reserve(kMaxRecordedFrames);
        m_frames.push_back(f);
    } else {
        // Once full, the record is a ring: the head marks the oldest entry, and moving it on after
        // the overwrite makes the next oldest the head.
        m_frames[m_framesHead] = f;  // over the oldest
        m_framesHead = (m_framesHead + 1) % m_frames.size();
    }

    if (report[0] == kCommandReportId) {
        answerCommandLocked(node, report);
    } else if (report[0] == kHeadsetLightReportId && m_spec.product == SimProduct::Headset) {
        // Byte 1 selects the bank and byte 2, from 0xAA to 0xAF, one of its six reports. Other
        // values are ignored, yet the host still sees a successful write. The 17 bytes kept are
        // the ID and 16 data bytes.
        int bank = report[1] == 0x22 ? 0 : report[1] == 0x44 ? 1 : -1;
        int reg = report[2] - 0xAA;
        if (bank >= 0 && reg >= 0 && reg < 6)
            std::memcpy(m_headsetReports[static_cast<size_t>(bank)][static_cast<size_t>(reg)].data(), report, 17);
    }
    return static_cast<int>(length);
}

void CEmulatedDevice::answerCommandLocked(SimNode& node, const uint8_t* frame)
{
    uint8_t command = frame[3];
    // Uses up one round of a fault. Positive counters run down to 0, which switches the fault off;
    // negative ones are left alone and so last until changed.
    auto consume = [&](int& counter) {
        if (!faultApplies(counter, command)) return false;
        if (counter > 0) --counter;
        return true;
    };
    // Leaves before anything is executed, so a silenced command has no effect on memory and is not
    // remembered as the last one.
    if (consume(m_faults.silentFrames)) return;

    uint8_t reply[64] = {};
    reply[0] = kCommandReportId;
    // Nothing is executed while asleep, and apart from the ID, this marker and the checksum the
    // reply is all zeros.
    if (m_receiver && m_asleep) {
        reply[3] = 0xAA;  // the receiver answers for its absent device
    } else {
        // Command, length and address are echoed so that the host can match the reply to its
        // request.
        std::memcpy(reply + 3, frame + 3, 4);
        reply[7] = executeLocked(frame, reply) ? 0x00 : 0xFF;
        // Only the status byte is replaced: the command has already run, and any data it read
        // stays in the reply.
        if (consume(m_faults.statusFrames)) reply[7] = m_faults.forcedStatus;
    }
    // Must come after the status and data are in place, since the sum covers them.
    uint16_t sum = frameChecksum(reply);
    reply[1] = static_cast<uint8_t>(sum);
    reply[2] = static_cast<uint8_t>(sum >> 8);

    // The delay travels with the report instead of being slept through, so the mutex is not held
    // while it passes. Stale and real replies share the same time.
    Clock::time_point readyAt = m_faults.latencyMs > 0 ? Clock::now() + std::chrono::milliseconds(m_faults.latencyMs)
                                                       : Clock::time_point::min();  // ready at once
    // The stale command is the previous one if it differs from the current one, otherwise 0x03, or
    // 0x05 when 0x03 itself is running. These replies carry a correct checksum, so only the
    // command byte gives them away.
    if (consume(m_faults.foreignFrames)) {
        // Stale replies of an earlier command arrive first.
        uint8_t other = m_lastCommand != 0 && m_lastCommand != command ? m_lastCommand : command == 0x03 ? 0x05 : 0x03;
        uint8_t stale[64] = {};
        stale[0] = kCommandReportId;
        stale[3] = other;
        uint16_t s = frameChecksum(stale);
        stale[1] = static_cast<uint8_t>(s);
        stale[2] = static_cast<uint8_t>(s >> 8);
        for (int i = 0; i < std::max(1, m_faults.foreignRepliesPerFrame); ++i)
            sendInputLocked(node, stale, 64, readyAt);
    }
    sendInputLocked(node, reply, 64, readyAt);
    m_lastCommand = command;
}

// Frame layout: checksum in bytes 1 and 2, command in 3, length in 4, address in 5 and 6 (low byte
// first), data from 8. False becomes status 0xFF in the reply, and a refused command changes no
// memory.
bool CEmulatedDevice::executeLocked(const uint8_t* frame, uint8_t* reply)
{
    uint16_t sum = static_cast<uint16_t>(frame[1] | (frame[2] << 8));
    if (sum != frameChecksum(frame)) return false;
    uint8_t command = frame[3];
    size_t length = frame[4];
    size_t address = static_cast<size_t>(frame[5] | (frame[6] << 8));
    // Keeps the copies from and to byte 8 inside the 64-byte frames: 8 + 56 = 64.
    if (length > kMaxPayload) return false;

    auto read = [&](const std::vector<uint8_t>& area) {
        // Testing the address first keeps the subtraction from wrapping. A length of zero at the
        // very end of an area is accepted.
        if (address > area.size() || length > area.size() - address) return false;
        if (length) std::memcpy(reply + 8, area.data() + address, length);
        return true;
    };
    auto write = [&](std::vector<uint8_t>& area) {
        if (address > area.size() || length > area.size() - address) return false;
        if (length) std::memcpy(area.data() + address, frame + 8, length);
        return true;
    };
    // A write to the memory the device keeps over a power cycle.
    auto store = [&](std::vector<uint8_t>& area) {
        // A change is reported only for a write that succeeded and carried data.
        if (!write(area)) return false;
        if (length) memoryChangedLocked();
        return true;
    };
    switch (command) {
        // The flag only records the state; no other command here depends on a transfer being open.
        case 0x01:
            m_transferOpen = true;
            return true;
        case 0x02:
            m_transferOpen = false;
            return true;
        case 0x03:
            return read(m_info);
        case 0x05:
            return read(m_settings);
        case 0x06:
            return store(m_settings);
        case 0x07:
            return read(m_defaultKeyMap);
        case 0x08:
            return read(m_keyMaps);
        case 0x09:
            return store(m_keyMaps);
        case 0x0B:
            return store(m_customLighting);
        // The light frame goes through the plain write, so it does not count as changed stored
        // memory. A full 512-byte frame needs ten writes of up to 56 bytes, and only the one at
        // address 0 raises the count.
        case 0x12:
            if (!write(m_lightFrame)) return false;
            if (address == 0) ++m_lightFrames;
            return true;
        case 0x15:
            return store(m_macros);
        case 0x17:
            return store(m_recoil);
        case 0x1A:
            return read(m_status);
        case 0x1B:
            return read(m_ledIndex);
        case 0x1C:
            m_softwareLighting = true;
            return true;
        case 0x25:
            return read(m_defaultFnMap);
        case 0x26:
            return read(m_fnMaps);
        case 0x27:
            return store(m_fnMaps);
        case 0xAA:
            // Tells awake from asleep: a sleeping receiver is answered for in answerCommandLocked,
            // where this byte stays 0.
            reply[8] = 0xFF;
            return true;  // the device behind the receiver is awake
        default:
            return false;  // unknown command: refused
    }
}

// Cuts the ties in both directions, with the caller holding the mutex. Each node is marked gone
// and loses its device pointer before its connections are notified, so a waiting reader that wakes
// up finds the final state. The nodes stay in m_nodes, so paths() still lists them afterwards.
void CEmulatedDevice::detachLocked()
{
    m_plugged = false;
    m_emulator = nullptr;
    for (auto& n : m_nodes) {
        n->gone = true;
        n->device = nullptr;
        for (auto* c : n->connections) c->cv->notify_all();
    }
}

}  // namespace sim
