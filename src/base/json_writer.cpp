/*
 * Builds a JSON object as text in one string. Each typed setter calls begin, which writes the
 * opening or separator text from layout_ and then the escaped key, and then appends its value.
 * finish, callable only on an rvalue, closes the object and moves the text out.
 */
#include "base/json_writer.hpp"

#include "base/json_text.hpp"
#include "base/number_text.hpp"

#include <charconv>

namespace zevatest {

void JsonObject::begin(std::string_view key) {
    // first_ picks layout_.open for the first key and layout_.separator for every later one.
    text_ += first_ ? layout_.open : layout_.separator;
    first_ = false;
    text_ += '"';
    append_json_escaped(text_, key);
    text_ += "\": ";
}

JsonObject& JsonObject::str(std::string_view key, std::string_view value) {
    begin(key);
    text_ += '"';
    append_json_escaped(text_, value);
    text_ += '"';
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view key, bool value) {
    begin(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::integer(std::string_view key, std::uint64_t value) {
    begin(key);
    char buf[24];
    // 24 characters hold the 20 digits of the largest uint64_t, so to_chars cannot run out of
    // room.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    text_.append(buf, r.ptr);
    return *this;
}

JsonObject& JsonObject::number(std::string_view key, double value) {
    begin(key);
    text_ += number_text(value);
    return *this;
}

JsonObject& JsonObject::fixed(std::string_view key, double value) {
    begin(key);
    text_ += fmt_f64(value);
    return *this;
}

JsonObject& JsonObject::raw(std::string_view key, std::string_view json) {
    begin(key);
    text_ += json;
    return *this;
}

std::string JsonObject::finish() && {
    // With no key written, open is still added, so an empty object gets both its opening and
    // closing text.
    if (first_) text_ += layout_.open;
    text_ += layout_.close;
    return std::move(text_);
}

}  // namespace zevatest
