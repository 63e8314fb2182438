// The colour terminal: a byte sink that can set the foreground colour and
// reset attributes with the terminal's own terminfo sequences.
#pragma once

#include "base/io.hpp"
#include "term/terminfo/terminfo.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zevatest {

// Colours are numbered as for the terminfo "setaf" capability: 0 black,
// 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8-15 the
// bright versions.
class Terminal : public Writer {
public:
    // Sets the foreground colour; false when the terminal cannot show it or
    // lacks the capability (nothing written). Throws IoError.
    virtual bool fg(std::uint32_t color) = 0;
    // Resets attributes; false when the entry has no reset capability or
    // colour is off. Throws IoError.
    virtual bool reset() = 0;
};

class TerminfoTerminal final : public Terminal {
public:
    // `out` receives every byte; nullptr means standard output.
    TerminfoTerminal(std::unique_ptr<Writer> out, TermInfo info);
    // The terminal for the entry named by the environment, or nullptr when
    // no usable entry exists (the reason is discarded).
    static std::unique_ptr<TerminfoTerminal> new_from_env(std::unique_ptr<Writer> out);

    std::size_t write(const char* data, std::size_t len) override;
    void flush() override;
    bool fg(std::uint32_t color) override;
    bool reset() override;
    // Colours usable with "setaf": the entry's "colors" when it has both
    // "setaf" and "setab", else 0.
    std::uint32_t color_count() const { return color_count_; }

private:
    std::uint32_t dim_if_necessary(std::uint32_t c) const;
    // The capability's sequence for `params`; nothing when the entry lacks
    // it or it cannot be expanded (then colour is turned off).
    std::optional<std::string> expand_cap(const char* cap, const std::vector<std::int32_t>& params);
    // The reset sequence (the first of sgr0, sgr, op the entry has),
    // expanded once; null when there is none or it cannot be expanded.
    const std::string* reset_sequence();
    // Colour is decoration: a sequence the entry cannot expand turns it off
    // for the rest of the run, with one warning line on standard error.
    void turn_color_off(const char* cap, const std::string& why);

    std::unique_ptr<Writer> out_;
    TermInfo info_;
    std::uint32_t color_count_ = 0;
    bool color_off_ = false;
    bool reset_checked_ = false;
    std::optional<std::string> reset_;
};

// The terminal over standard output, or nullptr when no usable entry exists.
std::unique_ptr<Terminal> stdout_terminal();

}  // namespace zevatest
