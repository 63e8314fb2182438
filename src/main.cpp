// main() for programs that link zevatest::main (and for the zevatest
// executable, whose registry is empty): hands every registered test to the
// harness.
#include "entry/entry.hpp"

int main(int argc, char** argv) {
    zevatest::detail::run_registered(argc, argv);
    return 0;
}
