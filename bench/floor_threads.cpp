// The floor of a thread per test: starts and joins 10,000 threads that do
// nothing, two at a time (the harness's worker count on a 2-CPU machine).
#include <thread>

int main() {
    for (int i = 0; i < 10000; i += 2) {
        std::thread a([] {});
        std::thread b([] {});
        a.join();
        b.join();
    }
    return 0;
}
