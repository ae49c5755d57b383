/*
 * A ring of packed keys shared between threads or processes. Head and tail count up without being
 * reduced to the ring's size, so equal counts mean empty and a difference of 16 means full.
 * Pushing, popping and both break functions each hold the lock throughout.
 */
#include "pc/keyboard.hpp"

namespace pc {

namespace {
struct SpinLock {
    std::atomic<uint32_t>& word;
    explicit SpinLock(std::atomic<uint32_t>& w) : word(w) {
        while (word.exchange(1, std::memory_order_acquire) != 0) {
        }
    }
    ~SpinLock() { word.store(0, std::memory_order_release); }
};
} // namespace

// Clears the lock without taking it, so nobody else may be using the buffer yet.
void reset(Keyboard& k) {
    k.lock = 0;
    k.head = 0;
    k.tail = 0;
    for (auto& e : k.entries) e = 0;
}

bool push_key(Keyboard& k, Key key) {
    SpinLock guard(k.lock);
    const uint32_t tail = k.tail.load(std::memory_order_relaxed);
    // Unsigned subtraction survives the counters' wrap: tail 2 less head 0xFFFFFFF4 is 14, so
    // there is still room.
    if (tail - k.head.load(std::memory_order_acquire) >= kKeyBufferSize) return false;
    k.entries[tail % kKeyBufferSize] = uint16_t(key.character | key.scan_code << 8);
    k.tail.store(tail + 1, std::memory_order_release);
    return true;
}

std::optional<Key> pop_key(Keyboard& k) {
    SpinLock guard(k.lock);
    const uint32_t head = k.head.load(std::memory_order_relaxed);
    if (head == k.tail.load(std::memory_order_acquire)) return std::nullopt;
    const uint16_t e = k.entries[head % kKeyBufferSize];
    k.head.store(head + 1, std::memory_order_release);
    return Key{uint8_t(e & 0xFF), uint8_t(e >> 8)};
}

void push_break(Keyboard& k) {
    SpinLock guard(k.lock);
    const uint32_t tail = k.tail.load(std::memory_order_relaxed);
    k.entries[tail % kKeyBufferSize] = 0;
    // Works on a full ring too: with head 4 and tail 20 the break overwrites slot 4, whose key is
    // dropped anyway, and head becomes 20, tail 21.
    k.head.store(tail, std::memory_order_release);
    k.tail.store(tail + 1, std::memory_order_release);
}

bool is_break_key(Key key) {
    return key.character == kCtrlC || (key.character == 0 && key.scan_code == 0);
}

bool take_break(Keyboard& k) {
    SpinLock guard(k.lock);
    const uint32_t tail = k.tail.load(std::memory_order_acquire);
    for (uint32_t i = k.head.load(std::memory_order_relaxed); i != tail; ++i) {
        const uint16_t e = k.entries[i % kKeyBufferSize];
        if (!is_break_key(Key{uint8_t(e & 0xFF), uint8_t(e >> 8)})) continue;
        // With head 5, a break at 7 and tail 10, head becomes 8 and entries 8 and 9 stay.
        k.head.store(i + 1, std::memory_order_release);
        return true;
    }
    return false;
}

} // namespace pc
