/*
 * Reads, edits, checks and packs recoil patterns, kept as one JSON file per gun with a fixed run
 * of actions for each bullet. Bullet settings are written into that run and read back from it by
 * the same index arithmetic, so the two sides must change together. Nothing is cached: each
 * operation on a folder goes back to the file. Patterns copied in by import or reset pass a strict
 * check of every action, while ordinary reading asks only for an "Events" list. For the device,
 * the guns' lists are packed in gun order into one blob.
 */
#include "recoil/shootpattern.h"

#include <algorithm>

#include "macro/macroblob.h"
#include "macro/macroevent.h"
#include "platform/debugout.h"
#include "platform/fileutil.h"
#include "profiles/jsonfile.h"

namespace fs = std::filesystem;
using namespace RecoilLimits;

namespace {

// "Button" holds the button number for a press or release, but the distance for a move, where
// "down" means left or up and "up" means right or down.
Json::Value action(bool down, int button, int delay, int type)
{
    Json::Value v(Json::objectValue);
    v["Action"] = down ? "down" : "up";
    v["Button"] = button;
    v["Delay"] = delay;
    v["Type"] = type;
    return v;
}

const Json::Value& eventAt(const Json::Value& document, int index)
{
    // The static null gives the returned reference something to refer to after the call when there
    // is no such event.
    static const Json::Value null;
    if (!isPatternDocument(document)) return null;
    const Json::Value& events = document["Events"];
    if (index < 0 || static_cast<Json::ArrayIndex>(index) >= events.size()) return null;
    return events[static_cast<Json::ArrayIndex>(index)];
}

void writeBullet(Json::Value& events, int bullet, const BulletSettings& s)
{
    const int x = std::clamp(s.x, 0, MaxDistance);
    const int y = std::clamp(s.y, 0, MaxDistance);
    const int delay = std::clamp(s.delay, 0, MaxDelay);
    // With six actions to a bullet, bullet 2 fills actions 12 to 17. Assigning past the end makes
    // the array grow, so `bullet` must not be negative.
    const auto at = static_cast<Json::ArrayIndex>(bullet * EventsPerBullet);
    events[at + 0] = action(true, 1, 10, MacroEventType::MouseButton);
    events[at + 1] = action(false, 1, 0, MacroEventType::MouseButton);
    events[at + 2] = action(s.xLeft, x, 5, MacroEventType::MoveX);
    // The bullet's own delay sits on this y move; the x move has a fixed 5. Settings of 3 left, 7
    // down and delay 90 give "down" 3 with delay 5, then "up" 7 with delay 90.
    events[at + 3] = action(s.yUp, y, delay, MacroEventType::MoveY);
    // The closing moves have no distance and are not read back by bulletFromDocument, but
    // checkPatternDocument requires them in these places.
    events[at + 4] = action(s.xLeft, 0, 0, MacroEventType::MoveX);
    events[at + 5] = action(s.yUp, 0, 0, MacroEventType::MoveY);
}

bool copyPatternFile(const fs::path& from, const fs::path& to, std::string* error)
{
    auto bytes = readWholeFile(from);
    if (!bytes) {
        if (error) *error = "cannot read " + from.string();
        return false;
    }
    Json::Value doc;
    std::string why;
    if (!parseJsonText(*bytes, doc, &why)) {
        if (error) *error = "not a JSON file: " + why;
        return false;
    }
    if (!checkPatternDocument(doc, error)) return false;
    // The bytes that were checked are written unchanged, so formatting and extra members survive.
    // A source that fails to read, parse or pass the check leaves the target untouched.
    if (!writeFileAtomic(to, *bytes)) {
        if (error) *error = "cannot write " + to.string();
        return false;
    }
    return true;
}

}  // namespace

int clampGun(int gun)
{
    // A number out of range acts on the nearest gun instead of failing: -1 means gun 0.
    return std::clamp(gun, 0, Guns - 1);
}
int clampBullet(int bullet)
{
    return std::clamp(bullet, 0, BulletsPerGun - 1);
}

fs::path patternFilePath(const fs::path& folder, int gun)
{
    return folder / ("ShootData_" + std::to_string(clampGun(gun)) + ".Shoot");
}

bool isPatternDocument(const Json::Value& document)
{
    // The object test must come first, since looking up a key in an array or a number throws.
    return document.isObject() && document["Events"].isArray();
}

bool checkPatternDocument(const Json::Value& document, std::string* why)
{
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (!document.isObject()) return fail("not a JSON object");
    const Json::Value& events = document["Events"];
    if (!events.isArray()) return fail("no \"Events\" list of actions");
    if (events.size() != static_cast<Json::ArrayIndex>(EventsPerPattern))
        return fail("\"Events\" holds " + std::to_string(events.size()) + " actions instead of " +
                    std::to_string(EventsPerPattern));
    // The type each action of a bullet has: press, release, x move, y move, x move, y move.
    static constexpr int kTypes[EventsPerBullet] = {MacroEventType::MouseButton, MacroEventType::MouseButton,
                                                    MacroEventType::MoveX,       MacroEventType::MoveY,
                                                    MacroEventType::MoveX,       MacroEventType::MoveY};
    for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
        const Json::Value& e = events[i];
        // Actions are counted from 0 and bullets from 1: action 8 belongs to bullet 8 / 6 + 1 = 2,
        // and 8 % 6 = 2 makes it an x move.
        const std::string where =
            "action " + std::to_string(i) + " (bullet " + std::to_string(i / EventsPerBullet + 1) + ")";
        if (!e.isObject()) return fail(where + " is not an object");
        // These tests make the asInt calls below valid, as isInt refuses numbers that do not fit
        // an int.
        for (const char* member : {"Button", "Delay", "Type"})
            if (!e[member].isInt()) return fail(where + " lacks the whole number \"" + member + "\"");
        if (!e["Action"].isString() || (e["Action"].asString() != "down" && e["Action"].asString() != "up"))
            return fail(where + ": \"Action\" is neither \"down\" nor \"up\"");
        if (e["Type"].asInt() != kTypes[i % EventsPerBullet]) return fail(where + ": unexpected \"Type\"");
        const int button = e["Button"].asInt(), delay = e["Delay"].asInt();
        // The texts repeat the limits as plain numbers, so they have to change along with
        // MaxDistance and MaxDelay.
        if (button < 0 || button > MaxDistance) return fail(where + ": \"Button\" is outside 0..255");
        if (delay < 0 || delay > MaxDelay) return fail(where + ": \"Delay\" is outside 0..65535");
    }
    return true;
}

int bulletFieldValue(const std::string& text, int maximum)
{
    // Values outside the range go to the nearest bound, so 300 with a maximum of 255 becomes 255.
    return std::clamp<int32_t>(decimalPrefixValue(text), 0, maximum);
}

BulletSettings bulletFromMove(int dx, int dy, int wait)
{
    // The negation is done in 64 bits because the lowest int has no positive counterpart in int.
    auto magnitude = [](int v) { return static_cast<int>(std::min<int64_t>(v < 0 ? -int64_t(v) : v, MaxDistance)); };
    BulletSettings b;
    // Direction and distance are stored apart: dx = -4 becomes xLeft with x = 4, and bulletDx
    // turns it back into -4. Distances above MaxDistance do not come back whole, and zero counts
    // as right or down.
    b.xLeft = dx < 0;
    b.x = magnitude(dx);
    b.yUp = dy < 0;
    b.y = magnitude(dy);
    b.delay = std::clamp(wait, 0, MaxDelay);
    return b;
}

int bulletDx(const BulletSettings& b)
{
    return b.xLeft ? -b.x : b.x;
}

int bulletDy(const BulletSettings& b)
{
    return b.yUp ? -b.y : b.y;
}

std::vector<PatternPoint> patternPath(const Json::Value& document)
{
    std::vector<PatternPoint> points;
    PatternPoint at;
    for (int b = 0; b < BulletsPerGun; ++b) {
        const BulletSettings s = bulletFromDocument(document, b);
        // Positions are running sums: a move of -1, 4 after the point 2, 5 gives 1, 9. The point
        // is stored after the move, so the path has one point per bullet and no separate starting
        // point.
        at.x += bulletDx(s);
        at.y += bulletDy(s);
        points.push_back(at);
    }
    return points;
}

BulletSettings bulletFromDocument(const Json::Value& document, int bullet)
{
    const int at = clampBullet(bullet) * EventsPerBullet;
    // Offsets 2 and 3 are the moves that writeBullet gives the distances; the delay is taken from
    // the y move alone.
    const MacroEvent x = macroEventFromJson(eventAt(document, at + 2));
    const MacroEvent y = macroEventFromJson(eventAt(document, at + 3));
    return BulletSettings{x.down, x.button, y.down, y.button, y.delay};
}

void setBulletInDocument(Json::Value& document, int bullet, const BulletSettings& settings)
{
    bullet = clampBullet(bullet);
    if (!document.isObject()) document = Json::Value(Json::objectValue);
    Json::Value& events = document["Events"];
    if (!events.isArray()) events = Json::Value(Json::arrayValue);
    // Fill missing bullets before this one with still bullets so the list keeps its shape.
    while (events.size() < static_cast<Json::ArrayIndex>(bullet * EventsPerBullet)) {
        // Rounding down drops a partly present bullet and writes it anew. With 15 actions and
        // bullet 4 wanted, the list is cut to 12, bullet 2 brings it to 18 and bullet 3 to 24,
        // where the loop ends.
        const int missing = static_cast<int>(events.size()) / EventsPerBullet;
        events.resize(static_cast<Json::ArrayIndex>(missing * EventsPerBullet));
        writeBullet(events, missing, BulletSettings{});
    }
    // Later bullets are kept but not added: setting bullet 0 in an empty document leaves only six
    // actions, fewer than checkPatternDocument accepts.
    writeBullet(events, bullet, settings);
}

Json::Value makePatternDocument(const BulletSettings& every)
{
    Json::Value doc(Json::objectValue);
    Json::Value events(Json::arrayValue);
    for (int b = 0; b < BulletsPerGun; ++b) writeBullet(events, b, every);
    doc["Events"] = events;
    return doc;
}

std::optional<Json::Value> readPatternFile(const fs::path& folder, int gun)
{
    Json::Value doc = readJsonFile(patternFilePath(folder, gun));
    // A list of the wrong length still counts as a pattern here, so preparePatternFiles leaves
    // such a file in place.
    if (!isPatternDocument(doc)) return std::nullopt;
    return doc;
}

std::optional<BulletSettings> showBullet(const fs::path& folder, int gun, int bullet)
{
    auto doc = readPatternFile(folder, gun);
    if (!doc) return std::nullopt;
    return bulletFromDocument(*doc, bullet);
}

bool saveBullet(const fs::path& folder, int gun, int bullet, const BulletSettings& settings)
{
    // When no pattern can be read, the edit starts from a full set of default bullets, so the
    // saved file has the complete length.
    Json::Value doc = readPatternFile(folder, gun).value_or(makePatternDocument());
    setBulletInDocument(doc, bullet, settings);
    return writeJsonFile(patternFilePath(folder, gun), doc);
}

bool resetGun(const fs::path& folder, const fs::path& defaultFolder, int gun)
{
    std::string error;
    if (copyPatternFile(patternFilePath(defaultFolder, gun), patternFilePath(folder, gun), &error)) return true;
    debugOut("recoil pattern reset failed: " + error);
    return false;
}

std::vector<int> preparePatternFiles(const fs::path& folder, const fs::path& defaultFolder)
{
    std::vector<int> replaced;
    for (int gun = 0; gun < Guns; ++gun) {
        if (readPatternFile(folder, gun)) continue;
        // The shipped pattern is tried first and a generated one only if that fails. A gun for
        // which both fail is not in the result, so the list names files written, not files found
        // missing.
        if (resetGun(folder, defaultFolder, gun) || writeJsonFile(patternFilePath(folder, gun), makePatternDocument()))
            replaced.push_back(gun);
    }
    return replaced;
}

bool importPattern(const fs::path& folder, int gun, const fs::path& source, std::string* error)
{
    return copyPatternFile(source, patternFilePath(folder, gun), error);
}

bool exportPattern(const fs::path& folder, int gun, const fs::path& target)
{
    // The content is not checked on the way out; an unreadable pattern file returns false before
    // the target is touched.
    auto bytes = readWholeFile(patternFilePath(folder, gun));
    return bytes && writeFileAtomic(target, *bytes);
}

std::optional<std::vector<uint8_t>> buildRecoilBlob(const Json::Value (&documents)[Guns])
{
    std::vector<MacroRecord> records;
    records.reserve(Guns);
    // An unusable document still adds an empty record, because a gun is known by its position:
    // skipping gun 1 would move gun 2 into its place.
    for (const Json::Value& doc : documents)
        records.push_back(isPatternDocument(doc) ? packMacroEvents(doc["Events"]) : MacroRecord{});
    return buildMacroBlob(records);
}

std::optional<std::vector<uint8_t>> buildRecoilBlob(const fs::path& folder)
{
    Json::Value documents[Guns];
    // A file that gives no pattern becomes an empty record in the other overload and does not by
    // itself stop the build.
    for (int gun = 0; gun < Guns; ++gun) documents[gun] = readJsonFile(patternFilePath(folder, gun));
    return buildRecoilBlob(documents);
}
