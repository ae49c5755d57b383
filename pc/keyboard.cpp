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

void reset(Keyboard& k) {
    k.lock = 0;
    k.head = 0;
    k.tail = 0;
    for (auto& e : k.entries) e = 0;
}

bool push_key(Keyboard& k, Key key) {
    SpinLock guard(k.lock);
    const uint32_t tail = k.tail.load(std::memory_order_relaxed);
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

} // namespace pc
