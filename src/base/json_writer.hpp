// Building JSON objects member by member, in a fixed layout, so that key
// order and spacing never vary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zevatest {

// The text around the members of an object: before the first, between two
// and after the last. The views must outlive the JsonObject (literals do).
struct JsonLayout {
    std::string_view open;
    std::string_view separator;
    std::string_view close;
};

// {"a": 1, "b": 2}
inline constexpr JsonLayout kJsonCompact{"{", ", ", "}"};

// One object: members appended in call order, keys and string values
// escaped (append_json_escaped), each number in the form its method names.
class JsonObject {
public:
    explicit JsonObject(JsonLayout layout = kJsonCompact) : layout_(layout) {}

    JsonObject& str(std::string_view key, std::string_view value);
    JsonObject& boolean(std::string_view key, bool value);
    JsonObject& integer(std::string_view key, std::uint64_t value);
    // The shortest form that reads back the same, exponent where shorter;
    // a value that is not finite is 0 (number_text).
    JsonObject& number(std::string_view key, double value);
    // The shortest form that reads back the same in fixed notation
    // (fmt_f64): 1e21 is "1000000000000000000000". Written as to_chars
    // writes it whatever the value, so not finite is "inf" or "nan".
    JsonObject& fixed(std::string_view key, double value);
    // A value that is already JSON text (an object, an array), copied.
    JsonObject& raw(std::string_view key, std::string_view json);

    // The object, closed. An object without members is open + close.
    std::string finish() &&;

private:
    void begin(std::string_view key);

    JsonLayout layout_;
    std::string text_;
    bool first_ = true;
};

}  // namespace zevatest
