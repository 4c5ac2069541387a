// The fixed-capacity ring behind the key queue, the kept key-downs, the fill's pending runs and
// the record of late waits, checked against a double-ended queue that grows without bound.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "runtime/ring_buffer.h"

namespace {

enum class Action : uint8_t { push, push_replacing_oldest, pop, clear };

// Random actions on the ring and on the model; after each one they must hold the same values in
// the same order.
template <typename Ring>
void follow_the_model(Ring& ring, size_t capacity, uint32_t seed) {
    std::mt19937 rng(seed);
    std::deque<int> model;
    for (int step = 0; step < 5000; ++step) {
        const uint32_t roll = rng() % 100;
        const Action action = roll < 45   ? Action::push
                              : roll < 60 ? Action::push_replacing_oldest
                              : roll < 98 ? Action::pop
                                          : Action::clear;
        switch (action) {
            case Action::push: {
                const bool room = model.size() < capacity;
                EXPECT_EQ(ring.push(step), room) << step;
                if (room) model.push_back(step);
                break;
            }
            case Action::push_replacing_oldest:
                ring.push_replacing_oldest(step);
                if (capacity == 0) break;
                if (model.size() == capacity) model.pop_front();
                model.push_back(step);
                break;
            case Action::pop: {
                const std::optional<int> taken = ring.pop();
                ASSERT_EQ(taken.has_value(), !model.empty()) << step;
                if (taken) {
                    EXPECT_EQ(*taken, model.front()) << step;
                    model.pop_front();
                }
                break;
            }
            case Action::clear:
                ring.clear();
                model.clear();
                break;
        }
        ASSERT_EQ(ring.size(), model.size()) << step;
        EXPECT_EQ(ring.empty(), model.empty());
        EXPECT_EQ(ring.full(), model.size() == capacity);
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(ring[i], model[i]) << step << " at " << i;
    }
}

TEST(RingBuffer, HoldsWhatADequeWouldUpToItsCapacity) {
    RingBuffer<int, 1> one;
    follow_the_model(one, 1, 1);
    RingBuffer<int, 3> three;
    follow_the_model(three, 3, 2);
    RingBuffer<int, 15> fifteen;  // the key queue's size
    follow_the_model(fifteen, 15, 3);
    EXPECT_EQ(fifteen.capacity(), 15u);
}

TEST(RingBuffer, OverTheCallersStorageHoldsWhatADequeWould) {
    constexpr int kGuard = -1;  // the model's values are never negative
    for (const size_t capacity : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{64}}) {
        // The ring's storage between two guards, which it must leave alone.
        std::vector<int> storage(capacity + 2, kGuard);
        RingView<int> ring(std::span<int>(storage).subspan(1, capacity));
        EXPECT_EQ(ring.capacity(), capacity);
        follow_the_model(ring, capacity, static_cast<uint32_t>(capacity) + 10);
        EXPECT_EQ(storage.front(), kGuard) << capacity;
        EXPECT_EQ(storage.back(), kGuard) << capacity;
    }
}

TEST(RingBuffer, AFullRingRefusesAndKeepsWhatItHas) {
    RingBuffer<char, 3> ring;
    for (const char c : {'a', 'b', 'c'})
        EXPECT_TRUE(ring.push(c));
    EXPECT_FALSE(ring.push('d'));
    EXPECT_EQ(ring.pop(), 'a');
    EXPECT_TRUE(ring.push('e'));  // wraps round to the freed slot
    EXPECT_EQ(ring.pop(), 'b');
    EXPECT_EQ(ring.pop(), 'c');
    EXPECT_EQ(ring.pop(), 'e');
    EXPECT_EQ(ring.pop(), std::nullopt);
    // Replacing the oldest keeps the newest three, oldest first.
    for (const char c : {'1', '2', '3', '4', '5'})
        ring.push_replacing_oldest(c);
    EXPECT_EQ(std::string({ring[0], ring[1], ring[2]}), "345");
}

}  // namespace
