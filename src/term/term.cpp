/*
 * Drives a colour terminal from a parsed terminfo entry. The constructor fixes the usable colour
 * count. fg and reset turn capabilities into bytes through expand_cap, which runs the terminfo
 * expander with fresh variables. The first expansion failure sets color_off_ and warns, after
 * which fg and reset write nothing. The reset sequence is expanded lazily and cached for the rest
 * of the object's life.
 */
#include "term/term.hpp"

#include "term/terminfo/parm.hpp"

namespace zevatest {

TerminfoTerminal::TerminfoTerminal(std::unique_ptr<Writer> out, TermInfo info)
    : out_(out ? std::move(out) : std::make_unique<StdoutWriter>()), info_(std::move(info)) {
    const auto& s = info_.strings;
    // Both setaf and setab must be present for colour. Otherwise color_count_ stays 0 and fg
    // returns false for every colour.
    if (s.count("setaf") != 0 && s.count("setab") != 0) {
        const auto colors = info_.numbers.find("colors");
        color_count_ = colors == info_.numbers.end() ? 0 : colors->second;
    }
}

std::unique_ptr<TerminfoTerminal> TerminfoTerminal::new_from_env(std::unique_ptr<Writer> out) {
    TermInfoResult found = terminfo_from_env();
    if (!found.ok()) return nullptr;
    return std::make_unique<TerminfoTerminal>(std::move(out), std::move(found).value());
}

std::size_t TerminfoTerminal::write(const char* data, std::size_t len) { return out_->write(data, len); }

void TerminfoTerminal::flush() { out_->flush(); }

// On a terminal with fewer colours the bright colours 8-15 are shown as
// their normal counterparts.
std::uint32_t TerminfoTerminal::dim_if_necessary(std::uint32_t c) const {
    // With 8 colours, 9 becomes 1, and with 16 colours, 9 is kept. With 8 colours, colour 20 is
    // kept here and then refused by fg.
    if (c >= color_count_ && c >= 8 && c < 16) return c - 8;
    return c;
}

void TerminfoTerminal::turn_color_off(const char* cap, const std::string& why) {
    if (color_off_) return;
    color_off_ = true;
    std::string line = "warning: the terminal's `";
    line += cap;
    line += "` sequence cannot be expanded (";
    line += why;
    line += "); colour is off for the rest of the run\n";
    write_stderr(line);  // a warning that cannot be written is dropped
}

std::optional<std::string> TerminfoTerminal::expand_cap(const char* cap, const std::vector<std::int32_t>& params) {
    const auto it = info_.strings.find(cap);
    if (it == info_.strings.end()) return std::nullopt;
    // Each expansion starts from empty variables, so nothing set by one sequence reaches another.
    Variables vars;
    ParmResult r = expand(it->second, params, vars);
    if (!r.ok) {
        turn_color_off(cap, r.text);
        return std::nullopt;
    }
    return std::move(r.text);
}

const std::string* TerminfoTerminal::reset_sequence() {
    if (!reset_checked_) {
        reset_checked_ = true;
        // Only the first capability present is tried. If its expansion fails, the later ones are
        // not tried, and reset_checked_ stops any retry.
        for (const char* cap : {"sgr0", "sgr", "op"}) {
            if (info_.strings.count(cap) == 0) continue;
            reset_ = expand_cap(cap, {});
            break;
        }
    }
    return reset_ ? &*reset_ : nullptr;
}

bool TerminfoTerminal::fg(std::uint32_t color) {
    const std::uint32_t c = dim_if_necessary(color);
    if (color_off_ || c >= color_count_) return false;
    std::optional<std::string> seq = expand_cap("setaf", {static_cast<std::int32_t>(c)});
    // The reset is expanded before any colour is written, so that a broken
    // one cannot leave the terminal coloured.
    (void)reset_sequence();
    // color_off_ is checked again because the reset expansion may have just turned colour off.
    if (!seq || color_off_) return false;
    out_->write_all(*seq);
    return true;
}

bool TerminfoTerminal::reset() {
    const std::string* seq = color_off_ ? nullptr : reset_sequence();
    if (seq == nullptr) return false;
    out_->write_all(*seq);
    return true;
}

std::unique_ptr<Terminal> stdout_terminal() {
    return TerminfoTerminal::new_from_env(std::make_unique<StdoutWriter>());
}

}  // namespace zevatest
