// main() for programs that link zevatest::main (and for the zevatest
// executable, whose registry is empty): hands every registered test to the
// harness.
#include <zevatest/zevatest.hpp>

namespace zevatest::detail {
void run_registered(int argc, char** argv);
}

int main(int argc, char** argv) {
    zevatest::detail::run_registered(argc, argv);
    return 0;
}
