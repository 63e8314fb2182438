// One test that can never run: cannot_run_check.py runs this program with
// and without CI=true to show what CANNOT_RUN_HERE does in each.
#include "cannot_run.hpp"

TEST(CannotRunProbe, Planted) { CANNOT_RUN_HERE("planted: this test never runs"); }
