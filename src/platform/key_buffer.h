#pragma once
// The keyboard's type-ahead: a bounded queue of key strings. Keys beyond its room are lost, as
// on the keyboard the game was made for.
#include <array>
#include <cstddef>
#include <string>

namespace brevanox {

class KeyBuffer {
public:
    static constexpr std::size_t kCapacity = 64;

    bool push(const std::string& key) {
        if (size_ == kCapacity || key.empty()) return false;
        keys_[(head_ + size_) % kCapacity] = key;
        ++size_;
        return true;
    }
    std::string pop() {
        if (size_ == 0) return {};
        std::string key = keys_[head_];
        head_ = (head_ + 1) % kCapacity;
        --size_;
        return key;
    }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    void clear() { head_ = size_ = 0; }

private:
    std::array<std::string, kCapacity> keys_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace brevanox
