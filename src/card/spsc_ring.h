#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>

namespace vrc7opl {

// A bounded single-producer / single-consumer ring of trivially copyable items. One thread
// only pushes, one other thread only pops; neither ever blocks or allocates after
// construction. The two counters run freely and their difference is the fill, so a full ring
// and an empty one never look alike.
template <typename T>
class SpscRing {
  public:
    // `capacity` is rounded up to a power of two.
    explicit SpscRing(std::size_t capacity)
        : capacity_(std::bit_ceil(std::max<std::size_t>(capacity, 2))),
          mask_(capacity_ - 1),
          items_(std::make_unique<T[]>(capacity_)) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t capacity() const { return capacity_; }

    // Producer side.
    bool tryPush(const T& item) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == capacity_) return false;
        items_[tail & mask_] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Pushes as many of `count` items as fit; returns how many.
    std::size_t pushSome(const T* items, std::size_t count) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t room = capacity_ - (tail - head_.load(std::memory_order_acquire));
        const std::size_t n = std::min(count, room);
        for (std::size_t i = 0; i < n; ++i) items_[(tail + i) & mask_] = items[i];
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }

    // Consumer side.
    const T* peek() const {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (tail_.load(std::memory_order_acquire) == head) return nullptr;
        return &items_[head & mask_];
    }
    void pop() {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // Takes up to `count` items; returns how many.
    std::size_t popSome(T* items, std::size_t count) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(count, tail_.load(std::memory_order_acquire) - head);
        for (std::size_t i = 0; i < n; ++i) items[i] = items_[(head + i) & mask_];
        head_.store(head + n, std::memory_order_release);
        return n;
    }
    // Copies up to `count` of the oldest items without taking them; returns how many.
    std::size_t peekSome(T* items, std::size_t count) const {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(count, tail_.load(std::memory_order_acquire) - head);
        for (std::size_t i = 0; i < n; ++i) items[i] = items_[(head + i) & mask_];
        return n;
    }
    // Drops up to `count` of the oldest items.
    void discard(std::size_t count) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(count, tail_.load(std::memory_order_acquire) - head);
        head_.store(head + n, std::memory_order_release);
    }

    // Either side: a snapshot of the fill.
    std::size_t size() const {
        // Head first: the tail read after it can only be further on.
        const std::size_t head = head_.load(std::memory_order_acquire);
        return tail_.load(std::memory_order_acquire) - head;
    }

  private:
    // Apart, so that the producer's and the consumer's stores do not fight over one cache line.
    static constexpr std::size_t lineSize = 64;
    const std::size_t capacity_;
    const std::size_t mask_;
    std::unique_ptr<T[]> items_;
    alignas(lineSize) std::atomic<std::size_t> head_{0};
    alignas(lineSize) std::atomic<std::size_t> tail_{0};
};

}  // namespace vrc7opl
