// The colour terminal: a byte sink over standard output that can set the
// foreground colour and reset attributes with the terminal's own terminfo
// sequences.
#pragma once

#include "io.hpp"
#include "term/terminfo/terminfo.hpp"

#include <cstdint>
#include <memory>

namespace zevatest {

class Terminal : public Writer {
public:
    // Sets the foreground colour; false when the terminal cannot show it
    // (nothing written). Throws IoError.
    virtual bool fg(std::uint32_t color) = 0;
    // Resets attributes; false when the entry has no reset capability.
    virtual bool reset() = 0;
};

class TerminfoTerminal final : public Terminal {
public:
    // `out` receives every byte; nullptr means standard output.
    TerminfoTerminal(std::unique_ptr<Writer> out, TermInfo info);
    static std::unique_ptr<TerminfoTerminal> new_from_env(std::unique_ptr<Writer> out);

    std::size_t write(const char* data, std::size_t len) override;
    void flush() override;
    bool fg(std::uint32_t color) override;
    bool reset() override;
    std::uint32_t color_count() const { return color_count_; }

private:
    std::uint32_t dim_if_necessary(std::uint32_t c) const;
    bool apply_cap(const char* cap, const std::vector<std::int32_t>& params);
    std::unique_ptr<Writer> out_;
    TermInfo info_;
    std::uint32_t color_count_ = 0;
};

// The terminal over standard output, or nullptr when no usable entry exists.
std::unique_ptr<Terminal> stdout_terminal();

}  // namespace zevatest
