/*
 * Reduces each audio frame to a mean and a deviation per band, measured on how far the samples
 * moved since the previous frame. Both results are replaced on every call, while every third call
 * also packs that frame's means into a block; nothing is averaged over the three frames.
 */
#include "shell/audioframes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

std::optional<std::vector<uint8_t>> CAudioFrameReducer::addFrame(const uint8_t* bytes, size_t count)
{
    if (count > kMaxBytes) count = kMaxBytes;
    std::array<int32_t, kSamples> frame{};
    for (size_t i = 0; i < count / 4; ++i) {
        const uint8_t* p = bytes + 4 * i;
        frame[i] =
            static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    std::array<int64_t, kSamples> differences{};
    for (size_t i = 0; i < kSamples; ++i)
        differences[i] = std::llabs(int64_t(frame[i]) - int64_t(m_previous[i]));  // 64-bit: no overflow
    m_previous = frame;

    for (size_t j = 0; j < kBands; ++j) {
        int64_t sum = 0;
        // Band j reads samples 5j to 5j+3 and skips 5j+4, so the last band ends at sample 123.
        for (size_t k = 0; k < 4; ++k) sum += differences[5 * j + k];
        const int64_t mean = sum / 4;
        double squares = 0;
        for (size_t k = 0; k < 4; ++k) {
            const double d = double(differences[5 * j + k] - mean);
            squares += d * d;
        }
        m_means[j] = static_cast<int32_t>(std::min<int64_t>(mean, INT32_MAX));
        // Dividing by 3 gives the sample deviation of four values: changes 0, 0, 0, 8 have mean 2,
        // squares 48 and deviation 4.
        m_deviations[j] = static_cast<int32_t>(std::min(std::sqrt(squares / 3.0), double(INT32_MAX)));
    }

    if (++m_count < 3) return std::nullopt;
    m_count = 0;
    std::vector<uint8_t> block(kMaxBytes, 0);
    for (size_t j = 0; j < kBands; ++j) {
        const auto v = static_cast<uint32_t>(m_means[j]);
        for (int b = 0; b < 4; ++b) block[4 * j + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    return block;
}
