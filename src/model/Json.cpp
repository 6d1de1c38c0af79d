// The bounded JSON parser, the compact writer and the member accessors of the stored formats.
#include "model/Json.h"

#include <limits>

std::string CompactJson(const json& value)
{
    // The indent of -1 puts everything on one line, and false leaves "ä" unescaped. The library's
    // default error handler would throw on invalid UTF-8.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The pointer leads into `object` and is valid only while that object lives and keeps the member.
// A member holding JSON null gives a pointer to that null value, not nullptr, so callers treat it
// as present.
const json* JsonMember(const json& object, const char* member)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(member);
    return it == object.end() ? nullptr : &*it;
}

bool GetOptionalString(const json& object, const char* member, std::string& out)
{
    const json* value = JsonMember(object, member);
    if (value == nullptr || !value->is_string()) {
        return false;
    }
    out = value->get_ref<const std::string&>();
    return true;
}

bool GetOptionalBool(const json& object, const char* member, bool& out)
{
    const json* value = JsonMember(object, member);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_boolean()) {
        return false;
    }
    out = value->get<bool>();
    return true;
}

bool GetOptionalCount(const json& object, const char* member, std::optional<int>& out)
{
    const json* value = JsonMember(object, member);
    if (value == nullptr) {
        return true;
    }
    // The range is checked before narrowing, so the cast to int loses nothing.
    if (!IsIntegerInRange(*value, 1, 1000000)) {
        return false;
    }
    out = static_cast<int>(value->get<int64_t>());
    return true;
}

json UnknownMembers(const json& object, const std::set<std::string>& known)
{
    json result = json::object();
    if (!object.is_object()) {
        return result;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (known.count(it.key()) == 0) {
            result[it.key()] = it.value();
        }
    }
    return result;
}

bool IsIntegerInRange(const json& value, int64_t minimum, int64_t maximum)
{
    // The unsigned case must come first, since the library's is_number_integer is true for
    // unsigned numbers too and reading 2^63 as int64_t would turn it negative. The signs of the
    // limits are tested before their casts, because a maximum of -1 would otherwise become the
    // largest uint64_t.
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        return maximum >= 0 && number <= static_cast<uint64_t>(maximum) &&
               (minimum <= 0 || number >= static_cast<uint64_t>(minimum));
    }
    if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        return number >= minimum && number <= maximum;
    }
    return false;
}

bool IsNonEmptyString(const json* value)
{
    return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}
