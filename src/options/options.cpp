/*
 * Resolves the colour setting: an explicit choice wins, and Auto depends on capture and on file
 * descriptor 1.
 */
#include "options/options.hpp"

#include <unistd.h>

namespace zevatest {

bool TestOpts::use_color() const {
    switch (color) {
    case ColorConfig::Always: return true;
    case ColorConfig::Never: return false;
    case ColorConfig::Auto: break;
    }
    return !nocapture && ::isatty(1) == 1;
}

}  // namespace zevatest
