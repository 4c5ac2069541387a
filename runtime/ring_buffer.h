// A first-in first-out queue of fixed capacity kept in a ring of slots, for the key queue, the
// key-downs kept between waits, the fill's pending runs and the window's record of late waits.
// A push into a full ring either leaves it as it is or replaces the oldest, as the caller says.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>

// The ring over its slots: a std::array that it owns, or a std::span of the caller's storage.
template <typename Slots>
class BasicRing {
  public:
    using Value = std::remove_cv_t<typename Slots::value_type>;

    BasicRing() = default;
    explicit BasicRing(Slots slots) : slots_(slots) {}

    size_t capacity() const { return slots_.size(); }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == slots_.size(); }

    // Appends the value; when the ring is full, nothing changes and the answer is false.
    bool push(const Value& value) {
        if (full()) return false;
        slots_[slot(count_)] = value;
        ++count_;
        return true;
    }
    // Appends the value, the oldest giving way to it when the ring is full.
    void push_replacing_oldest(const Value& value) {
        if (full()) pop();
        push(value);
    }
    // Takes the oldest value out; none when the ring is empty.
    std::optional<Value> pop() {
        if (empty()) return std::nullopt;
        const Value value = slots_[head_];
        head_ = slot(1);
        --count_;
        return value;
    }
    // The values in the order they came, index 0 the oldest; index < size().
    const Value& operator[](size_t index) const { return slots_[slot(index)]; }
    void clear() {
        head_ = 0;
        count_ = 0;
    }

  private:
    // The slot of the value index places after the oldest, index <= capacity(), found without
    // a division: the fill pushes and pops once for every run it paints.
    size_t slot(size_t index) const {
        const size_t at = head_ + index;
        return at >= slots_.size() ? at - slots_.size() : at;
    }

    Slots slots_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

// A ring that holds its kCapacity slots itself.
template <typename T, size_t kCapacity>
using RingBuffer = BasicRing<std::array<T, kCapacity>>;

// A ring in storage that the caller owns and that outlives it.
template <typename T>
using RingView = BasicRing<std::span<T>>;
