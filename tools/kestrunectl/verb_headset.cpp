// kestrunectl headset: the headset's sound settings as its page keeps them, through the same
// headset object: the audio library (the chip vendor's, or the substitute) and the headset's
// selected profile.
//   show
//   set mic=on|off mic-level=N monitor=on|off monitor-level=N eq=PRESET|custom|custom:NAME
//       band1..band10=N voice=off|1..4
// eq=custom:NAME selects the custom curve of that name (letter case ignored), or saves the bands
// in use as a new curve of that name; bands given in the same command go into that curve.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "headset/de6533device.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/profilestore.h"
#include "tools/kestrunectl/ctl.h"

namespace {
constexpr const char* kUsage =
    "usage: headset show | set mic=on|off mic-level=N monitor=on|off monitor-level=N "
    "eq=1..12|custom|custom:NAME band1..band10=N voice=off|1..4";

// Prints the reason and the usage line, and returns 2 so that a caller can end the verb with
// "return usage(...)".
int usage(const std::string& why)
{
    std::fprintf(stderr, "kestrunectl: headset: %s\n%s\n", why.c_str(), kUsage);
    return 2;
}

// Accepts a whole decimal number within low..high. The limit of 9 characters keeps the value
// inside a 32-bit long, so "1234567890" is refused by its length alone, and "12x" is refused
// because *end is not the terminator. out can be written even when the result is false, so callers
// use it only after true.
bool parseInt(const std::string& text, long low, long high, long& out)
{
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == 0 && out >= low && out <= high;
}

std::string lower(std::string s)
{
    // The character goes in as unsigned char because std::tolower is undefined for negative
    // values, which a plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Returns the position of the first custom curve whose name matches with letter case ignored, so
// "night" finds "Night", or -1 when there is none. The position is what applyCustomCurve expects.
int curveIndex(const CDe6533AudioControl& audio, const std::string& name)
{
    const auto& curves = audio.customCurves();
    for (size_t i = 0; i < curves.size(); ++i)
        if (lower(curves[i].name) == lower(name)) return int(i);
    return -1;
}

void printState(CTalvaneDE6533Device& headset)
{
    const CDe6533AudioControl& audio = headset.audio();
    const HeadsetSystemSettings& s = audio.block();
    std::printf("audio library: %s\n", headset.audioAvailable() ? "ready" : "not available");
    for (const std::string& m : headset.startupMessages()) std::printf("  %s\n", m.c_str());
    std::printf("profile: %s\n", headset.profileData().getProfilePath().string().c_str());
    std::printf("mic: %s  mic-level: %d\n", s.micInSelect ? "on" : "off", s.micInValue);
    std::printf("monitor: %s  monitor-level: %d\n", s.micMonitorSelect ? "on" : "off", s.micMonitorValue);
    if (s.eqType == kEqTypeCustom) {
        // The index may point at no stored curve, for instance after bands were moved without
        // saving. It is checked against the list before use, and anything outside prints "custom
        // (unsaved)" instead of a name.
        const int i = s.customEqSelectIndex;
        const auto& curves = audio.customCurves();
        std::printf("eq: custom%s%s\n", i >= 0 && i < int(curves.size()) ? ":" : " (unsaved)",
                    i >= 0 && i < int(curves.size()) ? curves[size_t(i)].name.c_str() : "");
    } else if (s.eqType >= 1 && s.eqType <= kEqPresetCount) {
        std::printf("eq: %d\n", s.eqType);
    } else {
        std::printf("eq: none\n");
    }
    std::printf("bands:");
    for (int b : audio.bands()) std::printf(" %d", b);
    std::printf("\ncustom curves: %zu\n", audio.customCurves().size());
    for (const CustomEqCurve& c : audio.customCurves()) {
        std::printf("  %s:", c.name.c_str());
        for (int b : c.bands) std::printf(" %d", b);
        std::printf("\n");
    }
    if (s.magicEnable)
        std::printf("voice: %d\n", s.magicType);
    else
        std::printf("voice: off\n");
}

// Runs in three stages: parse all arguments into values and bands, open the selected profile and
// the headset object, then apply the settings and save a curve if one is named. Usage errors
// return 2. A setting the audio library refuses makes the status 1, but the remaining settings are
// still tried.
int verbHeadset(CtlContext& ctx)
{
    if (ctx.args.empty()) return usage("missing operation");
    const std::string op = ctx.args[0];
    if (op != "show" && op != "set") return usage("unknown operation \"" + op + "\"");
    if (op == "show" && ctx.args.size() != 1) return usage("show takes no argument");
    if (op == "set" && ctx.args.size() < 2) return usage("set expects at least one NAME=VALUE");

    // Everything is checked before anything changes.
    std::map<std::string, std::string> values;
    // Keys are zero-based band positions, so band10=-3 is stored as bands[9] = -3. A band or
    // setting given twice keeps the last value, since both maps overwrite.
    std::map<int, long> bands;
    for (size_t i = 1; i < ctx.args.size(); ++i) {
        const std::string& arg = ctx.args[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) return usage("\"" + arg + "\" is not NAME=VALUE");
        const std::string name = arg.substr(0, eq), value = arg.substr(eq + 1);
        long n = 0;
        // Every name that starts with "band" is handled here and must have a number after it.
        // "bandwidth" therefore fails in parseInt on "width" and gets the band message, not the
        // one for an unknown setting.
        if (name.rfind("band", 0) == 0) {
            if (!parseInt(name.substr(4), 1, kEqBandCount, n)) return usage("bands are band1 to band10");
            long v = 0;
            if (!parseInt(value, -24, 24, v)) return usage(name + " takes a whole number from -24 to 24");
            bands[int(n - 1)] = v;
            continue;
        }
        if ((name == "mic" || name == "monitor") && value != "on" && value != "off")
            return usage(name + " is on or off");
        // n is only scratch space for the range check in these tests. The text itself is stored
        // and converted later with atoi, which is sound because it has passed parseInt here.
        if ((name == "mic-level" || name == "monitor-level") && !parseInt(value, 0, 100, n))
            return usage(name + " takes 0 to 100");
        if (name == "voice" && value != "off" && !parseInt(value, 1, 4, n)) return usage("voice is off or 1 to 4");
        if (name == "eq" && value != "custom" && value.rfind("custom:", 0) != 0 &&
            !parseInt(value, 1, kEqPresetCount, n))
            return usage("eq is a preset 1 to 12, custom or custom:NAME");
        // "custom:" is 7 characters long, so a value of exactly that size has an empty name after
        // the colon.
        if (name == "eq" && value.rfind("custom:", 0) == 0 && value.size() == 7)
            return usage("custom:NAME needs a name");
        if (name != "mic" && name != "monitor" && name != "mic-level" && name != "monitor-level" && name != "voice" &&
            name != "eq")
            return usage("unknown setting \"" + name + "\"");
        values[name] = value;
    }
    // count() comes first because values["eq"] would insert an empty entry when eq was not given,
    // and the later count("eq") tests would then see a setting nobody asked for.
    const bool presetGiven = values.count("eq") && values["eq"].rfind("custom", 0) != 0;
    if (presetGiven && !bands.empty()) return usage("bands belong to a custom curve, not to a preset");

    // The headset's selected profile, as its page takes it.
    const std::filesystem::path folder = profileFolderFor(kHeadsetDeviceName);
    if (!ensureFolder(folder)) return ctlFail("headset: cannot create " + folder.string());
    CProfileStore store(folder, defaultProfileFileFor(kHeadsetDeviceName), KIND_HEADSET);
    store.initialiseStore(true);
    // The store is initialised first, so that its current position refers to the selected profile.
    // The path can be empty, in which case no profile is loaded below.
    const std::filesystem::path profile = store.profilePathAt(store.currentPosition());

    CTalvaneDE6533Device headset;
    headset.setDataFolder(folder);
    headset.initPage();  // the audio start-up
    if (!profile.empty()) headset.loadProfile(profile);
    headset.loadProfileToPage();
    headset.audio().readState();
    CDe6533AudioControl& audio = headset.audio();

    // show returns before the test for the audio library, so the stored settings can be printed
    // without it; printState then says "not available" and lists the start-up messages.
    if (op == "show") {
        printState(headset);
        return 0;
    }
    if (!headset.audioAvailable()) {
        for (const std::string& m : headset.startupMessages()) std::fprintf(stderr, "kestrunectl: %s\n", m.c_str());
        return ctlFail("headset: the audio library is not available; nothing was changed");
    }

    bool ok = true;
    // Reports a refused setting and remembers it: once ok is false it stays false, while the
    // caller carries on with the next setting.
    auto note = [&ok](bool taken, const char* what) {
        if (!taken) std::fprintf(stderr, "kestrunectl: headset: the audio library did not take %s\n", what);
        ok = ok && taken;
    };
    if (values.count("mic")) note(audio.setMicrophoneOn(values["mic"] == "on"), "mic");
    if (values.count("mic-level")) note(audio.setMicrophoneLevel(std::atoi(values["mic-level"].c_str())), "mic-level");
    if (values.count("monitor")) note(audio.setMonitoringOn(values["monitor"] == "on"), "monitor");
    if (values.count("monitor-level"))
        note(audio.setMonitoringLevel(std::atoi(values["monitor-level"].c_str())), "monitor-level");
    if (values.count("voice")) {
        if (values["voice"] == "off") {
            note(audio.setVoiceChangerOn(false), "voice");
        } else {
            // The voice changer is switched on before a voice is selected. Both calls are noted
            // under "voice", so two messages can appear for one argument.
            note(audio.setVoiceChangerOn(true), "voice");
            note(audio.selectVoice(std::atoi(values["voice"].c_str())), "voice");
        }
    }
    if (presetGiven) note(audio.applyEqType(std::atoi(values["eq"].c_str())), "eq");
    std::string curve;
    if (values.count("eq") && values["eq"].rfind("custom:", 0) == 0) curve = values["eq"].substr(7);
    // Looked up before anything is saved. -1 stands both for no name given and for a name that is
    // not stored yet; curve.empty() tells these apart below.
    const int existing = curve.empty() ? -1 : curveIndex(audio, curve);
    // An existing name switches to the custom type and selects that curve. Plain eq=custom only
    // switches the type. A new name does neither, so that the bands in use at this moment become
    // the start of the new curve.
    if (values.count("eq") && !presetGiven) {
        // The named curve (or the one selected) first, so that bands given with it change it.
        if (existing >= 0) {
            audio.applyEqType(kEqTypeCustom);
            note(audio.applyCustomCurve(existing), "eq");
        } else if (curve.empty()) {
            audio.applyEqType(kEqTypeCustom);
        }
    }
    // Bands go out after the curve was selected; the other way round, selecting the curve would
    // replace the values just given. The map yields them in ascending band order.
    for (const auto& [band, value] : bands) note(audio.moveBand(band, int(value)), "a band");
    if (!curve.empty()) {
        // A new name without any bands can arrive here with a preset still active. Moving band 0
        // to the value it already has leaves the levels alone but goes through the same call as a
        // real band change.
        if (audio.block().eqType != kEqTypeCustom) note(audio.moveBand(0, audio.bands()[0]), "eq");
        // An existing curve is saved with an empty name, which stands for the selected curve, as
        // in the branch below. Only a new name is passed on. With "Night" stored, eq=custom:night
        // band1=5 changes "Night" instead of adding a second curve.
        const SaveCurveResult r = audio.saveCustomCurve(existing >= 0 ? std::string() : curve, audio.bands());
        if (r == SaveCurveResult::Nothing) return ctlFail("headset: no room for another custom curve (20 at most)");
    } else if (!bands.empty() && audio.block().customEqSelectIndex >= 0) {
        // Bands moved while a curve is selected change that curve, as saving it on the page does.
        audio.saveCustomCurve(std::string(), audio.bands());
    } else if (!bands.empty()) {
        // Reached when bands were given without a name and no stored curve is selected, so nothing
        // is saved as a curve.
        std::printf("note: the bands are heard now; give eq=custom:NAME to keep them as a curve\n");
    }
    printState(headset);
    // The state is printed even after a refusal, so the output shows what the headset object holds
    // now; the status tells whether every setting was taken.
    return ok ? 0 : 1;
}
}  // namespace

KESTRUNECTL_VERB("headset",
                 "headset show | set mic=on|off mic-level=N monitor=on|off monitor-level=N eq=PRESET|custom:NAME "
                 "band1..band10=N voice=off|1..4  the headset's sound settings",
                 verbHeadset);
