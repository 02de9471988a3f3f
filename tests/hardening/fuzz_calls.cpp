// libFuzzer target: the random-call driver with the input bytes making
// every decision (the host's setup, which step comes next, every argument).
// Each input runs on a plug-in started afresh; a broken record aborts with
// the steps that led to it, a crash is caught by the sanitizers and the
// input saved by libFuzzer. To see the steps of a saved input, run
//   PGFX_FUZZ_TRACE=1 fuzz_calls <input>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hardening/call_driver.h"

namespace {

using namespace pgfx::hardening;

constexpr std::size_t kMaxSteps = 4000;

CallDriver& Driver() {
    static CallDriver* driver = [] {
        auto* made = new CallDriver;
        if (!made->ready()) {
            std::fprintf(stderr, "fuzz_calls: %s\n", made->error().c_str());
            std::abort();
        }
        // libFuzzer keeps the sanitizers' death callback for itself (it saves
        // the input there), so the steps are printed on request instead.
        made->SetTrace(std::getenv("PGFX_FUZZ_TRACE") != nullptr);
        std::atexit([] {
            std::fprintf(stderr, "fuzz_calls: %llu script calls in %llu steps\n",
                         static_cast<unsigned long long>(Driver().callsMade()),
                         static_cast<unsigned long long>(Driver().stepsRun()));
        });
        return made;
    }();
    return *driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CallDriver& driver = Driver();
    ByteChoices choices(data, size);
    Failure failure;
    if (!driver.RunEpisode(choices, kMaxSteps, failure)) {
        std::fprintf(stderr, "fuzz_calls: %s\nafter step %zu of:\n%s", failure.what.c_str(), failure.step,
                     driver.Describe(driver.setup(), driver.steps()).c_str());
        std::abort();
    }
    return 0;
}
