// A death test's own process.
#include "run/death_child.hpp"

#include "run/run_test.hpp"
#include "rt/channel.hpp"

#include <algorithm>
#include <memory>

namespace zevatest {

void run_death_child(const detail::death::ChildRequest& request, std::vector<TestDescAndFn>& tests) {
    namespace death = detail::death;
    const auto it = std::find_if(tests.begin(), tests.end(),
                                 [&](const TestDescAndFn& t) { return t.desc.name.as_slice() == request.test; });
    if (it == tests.end()) death::end_child(death::ChildStatus::NoSuchTest);
    // A benchmark's body reaches a death test only when it runs as a test.
    it->body.as_test = true;
    Runnable runnable = std::move(it->body).into_runnable();
    const auto results = std::make_shared<rt::Channel<CompletedTest>>();
    {
        const death::BodyScope deaths(request.test, std::nullopt);
        run_test_in_process(0, std::move(it->desc), true, false, std::move(runnable), results, std::nullopt);
    }
    death::end_child_after_body();
}

}  // namespace zevatest
