#include "profiles/jsonaccess.h"

#include <cmath>
#include <limits>

namespace jsonx {

namespace {
const Json::Value& nullValue()
{
    static const Json::Value value;
    return value;
}
}  // namespace

const Json::Value& member(const Json::Value& v, const char* key)
{
    if (!v.isObject()) return nullValue();
    const Json::Value* found = v.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : nullValue();
}

const Json::Value& element(const Json::Value& v, Json::ArrayIndex index)
{
    if (!v.isArray() || index >= v.size()) return nullValue();
    return v[index];
}

int64_t toInt(const Json::Value& v)
{
    switch (v.type()) {
        case Json::intValue:
            return v.asInt64();
        case Json::uintValue:
            return v.asUInt64() > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                : int64_t(v.asUInt64());
        case Json::realValue: {
            double d = v.asDouble();
            if (std::isnan(d)) return 0;
            if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
            if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
            return int64_t(d);
        }
        case Json::booleanValue:
            return v.asBool() ? 1 : 0;
        default:
            return 0;
    }
}

bool toBool(const Json::Value& v)
{
    switch (v.type()) {
        case Json::booleanValue:
            return v.asBool();
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            return toInt(v) != 0 || (v.isDouble() && v.asDouble() != 0.0);
        default:
            return false;
    }
}

std::string toString(const Json::Value& v)
{
    return v.isString() ? v.asString() : std::string();
}

Json::Value& objectMember(Json::Value& v, const char* key)
{
    if (!v.isObject()) v = Json::Value(Json::objectValue);
    return v[key];
}

Json::Value& arrayElement(Json::Value& v, Json::ArrayIndex index)
{
    if (!v.isArray()) v = Json::Value(Json::arrayValue);
    return v[index];
}

}  // namespace jsonx
