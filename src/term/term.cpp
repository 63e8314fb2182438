#include "term/term.hpp"

#include "term/terminfo/parm.hpp"

namespace zevatest {

TerminfoTerminal::TerminfoTerminal(std::unique_ptr<Writer> out, TermInfo info)
    : out_(out ? std::move(out) : std::make_unique<StdoutWriter>()), info_(std::move(info)) {
    const auto& s = info_.strings;
    if (s.count("setaf") != 0 && s.count("setab") != 0) {
        const auto colors = info_.numbers.find("colors");
        color_count_ = colors == info_.numbers.end() ? 0 : colors->second;
    }
}

std::unique_ptr<TerminfoTerminal> TerminfoTerminal::new_from_env(std::unique_ptr<Writer> out) {
    TermInfoResult found = terminfo_from_env();
    auto* info = std::get_if<TermInfo>(&found);
    if (info == nullptr) return nullptr;
    return std::make_unique<TerminfoTerminal>(std::move(out), std::move(*info));
}

std::size_t TerminfoTerminal::write(const char* data, std::size_t len) { return out_->write(data, len); }

void TerminfoTerminal::flush() { out_->flush(); }

// On a terminal with fewer colours the bright colours 8-15 are shown as
// their normal counterparts.
std::uint32_t TerminfoTerminal::dim_if_necessary(std::uint32_t c) const {
    if (c >= color_count_ && c >= 8 && c < 16) return c - 8;
    return c;
}

bool TerminfoTerminal::apply_cap(const char* cap, const std::vector<std::int32_t>& params) {
    const auto it = info_.strings.find(cap);
    if (it == info_.strings.end()) return false;
    Variables vars;
    ParmResult r = expand(it->second, params, vars);
    if (!r.ok) throw IoError::custom(IoError::Kind::InvalidData, std::move(r.text));
    out_->write_all(r.text);
    return true;
}

bool TerminfoTerminal::fg(std::uint32_t color) {
    const std::uint32_t c = dim_if_necessary(color);
    if (c >= color_count_) return false;
    return apply_cap("setaf", {static_cast<std::int32_t>(c)});
}

bool TerminfoTerminal::reset() {
    for (const char* cap : {"sgr0", "sgr", "op"})
        if (info_.strings.count(cap) != 0) return apply_cap(cap, {});
    return false;
}

std::unique_ptr<Terminal> stdout_terminal() {
    return TerminfoTerminal::new_from_env(std::make_unique<StdoutWriter>());
}

}  // namespace zevatest
