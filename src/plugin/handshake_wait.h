// The wait of one side of the render handshake, written once for both sides.
// `Flag` is anything with load(): the other side's std::atomic flag in the
// plug-in, a scripted flag in tests that need to count polls.
#pragma once

#include <atomic>
#include <cstdint>

namespace pgfx {

// One poll that found the other side's flag raised: the budget loses one.
// False when it is then empty, which means give up.
inline bool SpendPoll(std::atomic<std::uint32_t>& budget) {
    std::uint32_t left = budget.load();
    if (left > 0) --left;
    budget.store(left);
    return left != 0;
}

// Waits while `other` is raised, then raises `own`. A budget is refilled to
// `reload` only when a wait starts with the other side raised and the budget
// empty; otherwise it carries over from the previous wait. Returns false,
// with `own` lowered, when the budget runs out.
//
// Raising and then reading the other flag again (both sequentially
// consistent) closes the window in which both sides could test at the same
// instant and both go ahead: at least one of them sees the other's flag,
// lowers its own and goes on waiting, at the price of one poll.
template <typename Flag>
bool EnterHandshakeSide(std::atomic<std::int32_t>& own, const Flag& other, std::atomic<std::uint32_t>& budget,
                        std::uint32_t reload) {
    if (other.load() != 0 && budget.load() == 0) budget.store(reload);
    for (;;) {
        while (other.load() != 0) {
            if (!SpendPoll(budget)) return false;
        }
        own.store(1);
        if (other.load() == 0) return true;
        own.store(0);
        if (!SpendPoll(budget)) return false;
    }
}

}  // namespace pgfx
