#pragma once
// Audio data that a companion program sends for music lighting: frames of up to 500 samples
// (little-endian 32-bit) and six level bytes. The frames are turned into 25 band values: the mean
// change of four samples out of each group of five since the previous frame. Every third frame
// produces a spectrum for the keyboard.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class CAudioFrameReducer {
public:
    static constexpr size_t kSamples = 500;
    static constexpr size_t kBands = 25;
    static constexpr size_t kMaxBytes = kSamples * 4;  // bytes beyond this are ignored

    // Takes one frame (missing samples read as 0). On every third frame returns the spectrum
    // block for the keyboard: kMaxBytes zeroed bytes whose first 100 hold the 25 means as
    // little-endian 32-bit values.
    std::optional<std::vector<uint8_t>> addFrame(const uint8_t* bytes, size_t count);

    const std::array<int32_t, kBands>& means() const { return m_means; }
    const std::array<int32_t, kBands>& deviations() const { return m_deviations; }

private:
    std::array<int32_t, kSamples> m_previous{};
    std::array<int32_t, kBands> m_means{};
    std::array<int32_t, kBands> m_deviations{};
    int m_count = 0;
};
