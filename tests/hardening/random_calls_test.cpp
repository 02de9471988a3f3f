// Long random sequences of the 78 script functions with hostile arguments,
// interleaved with engine events, room changes, viewport and tick jumps and
// the engine's shutdown. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer by scripts/lib/hardening.sh.
//
//   PGFX_HARDENING_CALLS   script calls to make in all (default 200000)
//   PGFX_FUZZ_SEED         a seed to run after the fixed one
//   PGFX_FUZZ_EPISODE      run only this episode (of PGFX_FUZZ_SEED, or of
//                          the fixed seed), as a failure report names it
//   PGFX_FUZZ_SHRINK=1     with PGFX_FUZZ_EPISODE: run it in child processes
//                          and shrink it, so that a crash shrinks too
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "hardening/call_driver.h"

namespace {

using namespace pgfx::hardening;

constexpr std::uint64_t kFixedSeed = 20261222;
constexpr std::size_t kStepsPerEpisode = 3000;

std::optional<std::uint64_t> EnvNumber(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (*end != '\0') {
        ADD_FAILURE() << name << " must be a whole number, got '" << text << "'";
        return std::nullopt;
    }
    return value;
}

// The choices of one episode: independent of how many episodes ran before.
SeededChoices EpisodeChoices(std::uint64_t seed, std::uint64_t episode) {
    return SeededChoices(seed * 0x100000001B3ull ^ (episode + 1) * 0x9E3779B97F4A7C15ull);
}

std::string Rerun(std::uint64_t seed, std::uint64_t episode) {
    return "PGFX_FUZZ_SEED=" + std::to_string(seed) + " PGFX_FUZZ_EPISODE=" + std::to_string(episode);
}

TEST(RandomScriptCalls, NeverCrashOrBreakThePluginsRecords) {
    CallDriver driver;
    ASSERT_TRUE(driver.ready()) << driver.error();

    const std::uint64_t calls = EnvNumber("PGFX_HARDENING_CALLS").value_or(200000);
    const std::optional<std::uint64_t> envSeed = EnvNumber("PGFX_FUZZ_SEED");
    const std::optional<std::uint64_t> onlyEpisode = EnvNumber("PGFX_FUZZ_EPISODE");
    std::vector<std::uint64_t> seeds;
    if (!onlyEpisode || !envSeed) seeds.push_back(kFixedSeed);
    if (envSeed) seeds.push_back(*envSeed);

    if (onlyEpisode && std::getenv("PGFX_FUZZ_SHRINK")) {
        const std::uint64_t seed = seeds.back();
        SeededChoices choices = EpisodeChoices(seed, *onlyEpisode);
        Failure failure;
        if (driver.RecordInChild(choices, kStepsPerEpisode, failure)) {
            std::printf("%s passes\n", Rerun(seed, *onlyEpisode).c_str());
            return;
        }
        const EpisodeSetup setup = driver.setup();
        const std::vector<Step> shrunk = driver.Shrink(setup, driver.steps(), failure, true);
        FAIL() << failure.what << "\nafter step " << failure.step << " of this shortest failing sequence:\n"
               << driver.Describe(setup, shrunk);
    }

    const auto started = std::chrono::steady_clock::now();
    std::uint64_t episodes = 0;
    for (std::uint64_t seed : seeds) {
        const std::uint64_t target = driver.callsMade() + calls / seeds.size();
        for (std::uint64_t episode = onlyEpisode.value_or(0); driver.callsMade() < target; ++episode) {
            SeededChoices choices = EpisodeChoices(seed, episode);
            PrintStepsOnDeath(&driver, "rerun with " + Rerun(seed, episode) +
                                           " (and PGFX_FUZZ_SHRINK=1 for the shortest sequence that fails)");
            Failure failure;
            ++episodes;
            if (!driver.RunEpisode(choices, kStepsPerEpisode, failure)) {
                const EpisodeSetup setup = driver.setup();
                const std::vector<Step> shrunk = driver.Shrink(setup, driver.steps(), failure);
                FAIL() << failure.what << "\nafter step " << failure.step << " of this shortest failing sequence ("
                       << Rerun(seed, episode) << " replays the whole episode):\n"
                       << driver.Describe(setup, shrunk);
            }
            if (onlyEpisode) break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("random calls: %llu script calls, %llu steps in %llu episodes, %.1f s, %.0f calls/s\n",
                static_cast<unsigned long long>(driver.callsMade()), static_cast<unsigned long long>(driver.stepsRun()),
                static_cast<unsigned long long>(episodes), seconds, static_cast<double>(driver.callsMade()) / seconds);
}

}  // namespace
