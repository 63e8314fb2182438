// Fuzzes the parameter expansion. Input: one byte giving the number of
// parameters (modulo 11), four little-endian bytes per parameter, then the
// capability string.
#include "term/terminfo/parm.hpp"

#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zevatest;
    if (size == 0) return 0;
    std::size_t count = data[0] % 11;
    std::size_t pos = 1;
    std::vector<std::int32_t> params;
    while (count-- > 0 && size - pos >= 4) {
        params.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(data[pos]) |
                                                   (static_cast<std::uint32_t>(data[pos + 1]) << 8) |
                                                   (static_cast<std::uint32_t>(data[pos + 2]) << 16) |
                                                   (static_cast<std::uint32_t>(data[pos + 3]) << 24)));
        pos += 4;
    }
    const std::string_view cap(reinterpret_cast<const char*>(data + pos), size - pos);
    const std::vector<std::int32_t> before = params;

    Variables vars;
    const ParmResult first = expand(cap, params, vars);
    check(first.ok || !first.text.empty());
    check(params == before);
    if (cap.find('%') == std::string_view::npos) check(first.ok && first.text == cap);

    // Expanding again with the variables the first run left behind.
    const ParmResult second = expand(cap, params, vars);
    check(second.ok || !second.text.empty());

    // Every conversion the first byte can pick, straight through format().
    Flags flags;
    flags.width = size % 40;
    flags.precision = pos % 13;
    flags.alternate = data[0] & 0x10;
    flags.left_justify = data[0] & 0x20;
    flags.plus_sign = data[0] & 0x40;
    flags.space_sign = data[0] & 0x80;
    const std::int32_t v = params.empty() ? 0 : params[0];
    for (FormatOp op : {FormatOp::DecimalOp, FormatOp::OctalOp, FormatOp::HexLowerOp, FormatOp::HexUpperOp}) {
        const ParmResult r = format(v, op, flags);
        check(r.ok && r.text.size() >= flags.width);
    }
    return 0;
}
