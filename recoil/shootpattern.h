#pragma once
// Recoil patterns of a mouse: four guns, 30 bullets each, six actions per bullet.
//
// Gun g lives in the device folder as "ShootData_" g ".Shoot": a JSON object whose "Events" array
// holds 180 macro actions ("Delay" an integer here); other members are kept on rewrite. Bullet b
// is actions 6b .. 6b+5:
//   left press, wait 10 ms | left release | horizontal move, wait 5 ms |
//   vertical move, wait the bullet's delay | zero horizontal move | zero vertical move
// Moves use the macro meanings: type 4 "down" = left, "up" = right; type 5 "down" = up,
// "up" = down. The default data folder holds the factory files of the same names.
#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace RecoilLimits {
constexpr int Guns = 4;
constexpr int BulletsPerGun = 30;
constexpr int EventsPerBullet = 6;
constexpr int EventsPerPattern = BulletsPerGun * EventsPerBullet;  // 180
constexpr int MaxDistance = 255;                                   // pixels; a mouse takes one byte
constexpr int MaxDelay = 65535;                                    // milliseconds
}  // namespace RecoilLimits

// What the editor shows for one bullet.
struct BulletSettings {
    bool xLeft = false;  // "bullet_x_check": move left, else right
    int x = 0;           // "bullet_x_eidt"
    bool yUp = false;    // "bullet_y_check": move up, else down
    int y = 0;           // "bullet_y_eidt"
    int delay = 0;       // "bullet_delay_eidt": wait after the bullet's vertical move
    bool operator==(const BulletSettings&) const = default;
};

// Texts of the direction options ("bullet_x_check", "bullet_y_check").
constexpr const char* bulletXText(bool left)
{
    return left ? "mouse_move_to_left_text" : "mouse_move_to_right_text";
}
constexpr const char* bulletYText(bool up)
{
    return up ? "mouse_move_to_up_text" : "mouse_move_to_down_text";
}

int clampGun(int gun);
int clampBullet(int bullet);

// Folder + "ShootData_" gun ".Shoot" (gun clamped to 0..3).
std::filesystem::path patternFilePath(const std::filesystem::path& folder, int gun);

// Document level (no files): a missing action reads as zeros.
BulletSettings bulletFromDocument(const Json::Value& document, int bullet);
// Writes the six actions of the bullet; the document becomes an object with an "Events" array of at
// least 6(bullet + 1) actions (missing earlier bullets are filled with still bullets). Distances are
// kept to 0..255 and the delay to 0..65535.
void setBulletInDocument(Json::Value& document, int bullet, const BulletSettings& settings);
// A new document of 180 actions whose bullets all have the given settings.
Json::Value makePatternDocument(const BulletSettings& every = {});
// True for an object whose "Events" is an array.
bool isPatternDocument(const Json::Value& document);
// Whether a document is a whole pattern the editor and the mouse can take: an object whose
// "Events" holds the 180 actions in the bullet layout above, each with "Action" ("down" or
// "up"), "Button", "Delay" and "Type" as integers, distances 0..255 and waits 0..65535.
// False with *why (when given) naming the first thing that is wrong.
bool checkPatternDocument(const Json::Value& document, std::string* why = nullptr);

// The text of one of the editor's number fields as a value: empty or not a number counts as 0,
// a number is kept to 0..maximum.
int bulletFieldValue(const std::string& text, int maximum);
// A bullet given as a signed move (dx < 0 left, dy < 0 up) and a wait, kept to what the mouse
// can carry; and back.
BulletSettings bulletFromMove(int dx, int dy, int wait);
int bulletDx(const BulletSettings& b);
int bulletDy(const BulletSettings& b);
// Where the cursor is after each bullet of a pattern, starting at (0, 0): one point per bullet
// (30), moves summed in screen directions (x to the right, y down).
struct PatternPoint {
    int x = 0;
    int y = 0;
};
std::vector<PatternPoint> patternPath(const Json::Value& document);

// File level, gun and bullet clamped to their ranges.
// The gun's document; none when the file is missing or not a pattern.
std::optional<Json::Value> readPatternFile(const std::filesystem::path& folder, int gun);
std::optional<BulletSettings> showBullet(const std::filesystem::path& folder, int gun, int bullet);
// Reads the gun's file, rewrites the bullet, writes the file back. A missing or broken file starts
// from a whole pattern of still bullets.
bool saveBullet(const std::filesystem::path& folder, int gun, int bullet, const BulletSettings& settings);
// Copies the factory file over the gun's file. When the factory file is missing or broken the
// user's file is left as it is and the result is false.
bool resetGun(const std::filesystem::path& folder, const std::filesystem::path& defaultFolder, int gun);
// Page start: every gun whose file is missing or broken is reset; when its factory file is missing
// too it gets a pattern of still bullets. Returns the guns that were replaced.
std::vector<int> preparePatternFiles(const std::filesystem::path& folder, const std::filesystem::path& defaultFolder);

// Import and export of one gun ("Shoot Files(*.shoot)"): byte copies. An import that is not a
// whole pattern (checkPatternDocument) changes nothing; *error (when given) says why.
bool importPattern(const std::filesystem::path& folder, int gun, const std::filesystem::path& source,
                   std::string* error = nullptr);
bool exportPattern(const std::filesystem::path& folder, int gun, const std::filesystem::path& target);

// The recoil block a mouse stores: the macro block layout with the four guns' actions as its
// records (a missing or broken file gives an empty record). None when it would exceed 64 KiB.
std::optional<std::vector<uint8_t>> buildRecoilBlob(const std::filesystem::path& folder);
std::optional<std::vector<uint8_t>> buildRecoilBlob(const Json::Value (&documents)[RecoilLimits::Guns]);
