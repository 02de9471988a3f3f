// What the diagnostics remember about released handles, for the most recent
// ones only: a scene may load and release textures, or make and release
// emitters, for ever, and a record per handle would grow without end. Past
// `limit` records the oldest is dropped first; a handle whose record was
// dropped is told apart from one never seen by `forgotten()`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

namespace pgfx::host {

class RecentRecords {
public:
    explicit RecentRecords(std::size_t limit) : limit_(limit) {}

    const std::string* Find(std::int32_t handle) const {
        auto found = records_.find(handle);
        return found == records_.end() ? nullptr : &found->second.text;
    }
    bool Contains(std::int32_t handle) const { return records_.count(handle) != 0; }
    // Keeps the first record of a handle until it is erased.
    void Insert(std::int32_t handle, std::string text) {
        if (Contains(handle)) return;
        records_.emplace(handle, Record{std::move(text), next_});
        order_.emplace_back(handle, next_++);
        while (records_.size() > limit_) DropOldest();
        // Erased records leave their place in the order behind; never more than as many again.
        if (order_.size() > 2 * limit_ + 16) Compact();
    }
    void Erase(std::int32_t handle) { records_.erase(handle); }
    std::size_t size() const { return records_.size(); }
    // How many records were dropped to keep within the limit.
    std::uint64_t forgotten() const { return forgotten_; }

private:
    struct Record {
        std::string text;
        std::uint64_t order;
    };
    void DropOldest() {
        while (!order_.empty()) {
            auto [handle, order] = order_.front();
            order_.pop_front();
            auto found = records_.find(handle);
            if (found == records_.end() || found->second.order != order) continue;  // erased since
            records_.erase(found);
            ++forgotten_;
            return;
        }
    }
    void Compact() {
        std::deque<std::pair<std::int32_t, std::uint64_t>> kept;
        for (const auto& [handle, order] : order_) {
            auto found = records_.find(handle);
            if (found != records_.end() && found->second.order == order) kept.emplace_back(handle, order);
        }
        order_.swap(kept);
    }

    std::size_t limit_;
    std::unordered_map<std::int32_t, Record> records_;
    std::deque<std::pair<std::int32_t, std::uint64_t>> order_;  // oldest first
    std::uint64_t next_ = 0;
    std::uint64_t forgotten_ = 0;
};

}  // namespace pgfx::host
