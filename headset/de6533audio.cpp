/*
 * Holds the sound settings in memory and decides, for each change, whether the chip, the store
 * handler or both hear of it. Microphone and monitoring setters store after a successful chip
 * write, while voice-changer, preset and curve changes store whatever the chip answers. moveBand
 * writes the chip without storing, saveCustomCurve stores without writing the chip, and
 * loadFromProfile does neither. The handler is called with the object already updated, so state
 * has to be changed before store().
 */
#include "headset/de6533audio.h"

#include <algorithm>
#include <cctype>

namespace {
// The casts matter because tolower is undefined for a negative char other than EOF, which a byte
// above 127 can be.
bool sameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

bool CDe6533AudioControl::startUp(std::vector<std::string>* messages)
{
    if (!m_audio.startUp(messages)) return false;
    readState();
    return true;
}

void CDe6533AudioControl::store()
{
    if (m_store) m_store(*this);
}

const EqBands& CDe6533AudioControl::presetBands(int type) const
{
    // Type 12 reads entry 11. Types 0 and 13 both fall back to entry 0, so any number from a
    // profile can be passed in.
    if (type < 1 || type > kEqPresetCount) type = 1;
    return m_presets[static_cast<size_t>(type - 1)];
}

void CDe6533AudioControl::loadFromProfile(const HeadsetSystemSettings& block, const std::vector<EqBands>& presets,
                                          const std::vector<CustomEqCurve>& curves)
{
    m_state.block = block;
    m_state.micMuted = block.micInSelect ? 0 : 1;
    m_state.monitorMuted = block.micMonitorSelect ? 0 : 1;
    for (size_t i = 0; i < m_presets.size() && i < presets.size(); ++i) m_presets[i] = presets[i];
    m_curves.assign(curves.begin(),
                    curves.begin() + static_cast<long>(std::min<size_t>(curves.size(), kMaxCustomEqCurves)));
    // A reference, so the repair below lands in the kept block. With three curves a stored index
    // of 5 becomes 0; with none it becomes -1; a stored -1 stays as it is.
    int& index = m_state.block.customEqSelectIndex;
    if (index < -1 || index >= static_cast<int>(m_curves.size())) index = m_curves.empty() ? -1 : 0;
    // Custom type without a selected curve takes the other branch, where presetBands(13) yields
    // the first preset's bands.
    if (block.eqType == kEqTypeCustom && index >= 0)
        m_bands = m_curves[static_cast<size_t>(index)].bands;
    else
        m_bands = presetBands(block.eqType);
}

bool CDe6533AudioControl::setMicrophoneOn(bool on)
{
    if (!m_audio.setMicrophoneOn(m_state, on)) return false;
    store();
    return true;
}

bool CDe6533AudioControl::setMicrophoneLevel(int level)
{
    if (!m_audio.setMicrophoneLevel(m_state, level)) return false;
    store();
    return true;
}

bool CDe6533AudioControl::setMonitoringOn(bool on)
{
    if (!m_audio.setMonitoringOn(m_state, on)) return false;
    store();
    return true;
}

bool CDe6533AudioControl::setMonitoringLevel(int level)
{
    if (!m_audio.setMonitoringLevel(m_state, level)) return false;
    store();
    return true;
}

bool CDe6533AudioControl::setVoiceChangerOn(bool on)
{
    bool ok = m_audio.setVoiceChangerOn(m_state, on);
    store();
    return ok;
}

bool CDe6533AudioControl::selectVoice(int voice)
{
    if (voice < 1 || voice > 4) return false;
    bool ok = m_audio.selectVoice(m_state, voice);
    store();
    return ok;
}

bool CDe6533AudioControl::applyEqType(int type)
{
    if (type < 1 || type > kEqTypeCustom) return false;
    if (type == kEqTypeCustom) {
        // The type is set first because applyCustomCurve stores the whole block.
        m_state.block.eqType = kEqTypeCustom;
        applyCustomCurve(m_state.block.customEqSelectIndex);
        return true;
    }
    m_bands = presetBands(type);
    m_audio.writeEqualiser(m_bands);
    m_state.block.eqType = type;
    store();
    return true;
}

bool CDe6533AudioControl::moveBand(int index, int value)
{
    if (index < 0 || index >= kEqBandCount) return false;
    // Leaving a preset drops the curve selection, so a later save with an empty name returns
    // Nothing instead of overwriting a curve. The other nine bands keep the preset's values. When
    // custom was already active the selection stays.
    if (m_state.block.eqType != kEqTypeCustom) {
        m_state.block.eqType = kEqTypeCustom;
        m_state.block.customEqSelectIndex = -1;
    }
    m_bands[static_cast<size_t>(index)] = value;
    return m_audio.writeBand(index, value);
}

bool CDe6533AudioControl::applyCustomCurve(int index)
{
    if (index < 0 || index >= static_cast<int>(m_curves.size())) return false;
    m_bands = m_curves[static_cast<size_t>(index)].bands;
    m_audio.writeEqualiser(m_bands);
    m_state.block.customEqSelectIndex = index;
    store();
    return true;
}

SaveCurveResult CDe6533AudioControl::saveCustomCurve(const std::string& name, const EqBands& sliderBands)
{
    // A reference, so assigning to it below changes the block that store() hands over.
    int& selected = m_state.block.customEqSelectIndex;
    if (name.empty()) {
        if (selected < 0 || selected >= static_cast<int>(m_curves.size())) return SaveCurveResult::Nothing;
        m_curves[static_cast<size_t>(selected)].bands = sliderBands;
        m_bands = sliderBands;
        store();
        return SaveCurveResult::Updated;
    }
    // Tested before the name search, so a full list gives Nothing even for a name already in it.
    if (m_curves.size() >= static_cast<size_t>(kMaxCustomEqCurves)) return SaveCurveResult::Nothing;
    for (const CustomEqCurve& c : m_curves)
        if (sameNameIgnoringCase(c.name, name)) return SaveCurveResult::Duplicate;
    m_curves.push_back({name, sliderBands});
    m_bands = sliderBands;
    // The new curve is the last one: added to three curves, it gets index 3.
    selected = static_cast<int>(m_curves.size()) - 1;
    store();
    return SaveCurveResult::Added;
}

bool CDe6533AudioControl::deleteSelectedCurve()
{
    int selected = m_state.block.customEqSelectIndex;
    if (selected < 0 || selected >= static_cast<int>(m_curves.size())) return false;
    // Later curves move down by one, so the old index no longer names the same curve and must not
    // be reused.
    m_curves.erase(m_curves.begin() + selected);
    if (m_curves.empty()) {
        // Back to the first preset; the chip gets it too, so what is heard matches what is shown.
        m_state.block.eqType = 1;
        m_state.block.customEqSelectIndex = -1;
        m_bands = presetBands(1);
        m_audio.writeEqualiser(m_bands);
        store();
        return true;
    }
    // Index 0 exists because the list is not empty here; this call also writes the chip and
    // stores.
    applyCustomCurve(0);
    return true;
}
