#pragma once
// Type-safe access to JSON documents read from disk. jsoncpp throws when a member is taken from
// a value that is not an object, or when a string is read as a number; user files may hold
// anything, so every read of a profile or light file goes through these helpers. A member of the
// wrong type reads like a missing one: 0, "" or false.
#include <json/json.h>

#include <cstdint>
#include <string>

namespace jsonx {

// The member, or a null value when `v` is not an object or lacks it.
const Json::Value& member(const Json::Value& v, const char* key);
// The element, or a null value when `v` is not an array or is shorter.
const Json::Value& element(const Json::Value& v, Json::ArrayIndex index);

int64_t toInt(const Json::Value& v);         // numbers and truth values; anything else 0
bool toBool(const Json::Value& v);           // truth values and numbers (non-zero); anything else false
std::string toString(const Json::Value& v);  // strings; anything else ""

inline int64_t intAt(const Json::Value& v, const char* key)
{
    return toInt(member(v, key));
}
inline bool boolAt(const Json::Value& v, const char* key)
{
    return toBool(member(v, key));
}
inline std::string stringAt(const Json::Value& v, const char* key)
{
    return toString(member(v, key));
}

// Writable access: turns `v` into an object (or array) first when it is something else, so a
// write always lands; a member of the wrong type is replaced.
Json::Value& objectMember(Json::Value& v, const char* key);
Json::Value& arrayElement(Json::Value& v, Json::ArrayIndex index);

}  // namespace jsonx
