// Fuzzes the compiled-entry parser, then expands the colour and reset
// capabilities of every entry it accepts the way the colour terminal does.
#include "term/terminfo/parm.hpp"
#include "term/terminfo/parser/compiled.hpp"

#include <cstdlib>
#include <cstring>

namespace {

// A linear search through the first n names of the table.
bool known(const char* const* table, std::size_t n, const std::string& name) {
    for (std::size_t i = 0; i < n; ++i)
        if (name == table[i]) return true;
    return false;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

// Parsing failures are expected inputs, but each one must carry a message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zevatest;
    auto parsed = parse_terminfo(data, size);
    TermInfo* info = parsed.ok() ? &parsed.value() : nullptr;
    if (info == nullptr) {
        check(!parsed.error().message.empty());
        return 0;
    }
    check(!info->names.empty());
    // An accepted entry keeps only true bools and only numbers other than 0xFFFF. Every name must
    // come from the known tables, and no string value may hold a NUL.
    for (const auto& [name, value] : info->bools) check(value && known(boolnames, 44, name));
    for (const auto& kv : info->numbers) check(known(numnames, 39, kv.first) && kv.second != 0xFFFF);
    for (const auto& kv : info->strings) {
        check(known(stringnames, 414, kv.first) || known(stringfnames, 414, kv.first));
        check(std::memchr(kv.second.data(), '\0', kv.second.size()) == nullptr);
    }

    // Each capability present is expanded with colours 0 to 15, using fresh Variables each time.
    // Each result must either succeed or leave text.
    for (const char* cap : {"setaf", "setab", "sgr0", "sgr", "op"}) {
        const auto it = info->strings.find(cap);
        if (it == info->strings.end()) continue;
        for (std::int32_t colour = 0; colour < 16; ++colour) {
            Variables vars;
            const ParmResult r = expand(it->second, {colour}, vars);
            check(r.ok || !r.text.empty());
        }
    }
    return 0;
}
