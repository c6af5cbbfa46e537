// Recoil pattern files ("ShootData_N.Shoot", also imports): any bytes must show, save and pack
// without crashing, and a saved bullet must read back as saved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "profiles/jsonfile.h"
#include "recoil/shootpattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::Value doc;
    if (!parseJsonText(std::string(reinterpret_cast<const char*>(data), size), doc)) return 0;

    const int bullet = size > 0 ? data[0] % 40 - 5 : 0;
    (void)bulletFromDocument(doc, bullet);
    Json::Value docs[RecoilLimits::Guns] = {doc, doc, Json::Value(), doc};
    (void)buildRecoilBlob(docs);

    const BulletSettings settings{true, 12, false, 7, 90};
    setBulletInDocument(doc, bullet, settings);
    if (!(bulletFromDocument(doc, bullet) == settings)) std::abort();
    (void)buildRecoilBlob(docs);
    return 0;
}
