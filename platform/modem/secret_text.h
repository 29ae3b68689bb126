// A password or passphrase while the modem holds it: a buffer of fixed size that is never moved
// or grown (so no copy is left behind in freed memory), wiped when it is cleared or goes away.
#pragma once

#include <string.h>  // explicit_bzero

#include <array>
#include <cstddef>

namespace zarnok {

class SecretText {
 public:
  // Longer answers are cut here.
  static constexpr std::size_t kCapacity = 1024;

  SecretText() = default;
  ~SecretText() { wipe(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  // False when the text is full and the character is not kept.
  bool push(char c) {
    if (size_ == kCapacity) return false;
    text_[size_++] = c;
    text_[size_] = '\0';
    return true;
  }
  void pop() {
    if (size_ > 0) text_[--size_] = '\0';
  }
  void wipe() {
    explicit_bzero(text_.data(), text_.size());
    size_ = 0;
  }
  // Takes `other`'s text and wipes it there.
  void takeFrom(SecretText& other) {
    wipe();
    for (std::size_t i = 0; i < other.size_; ++i) text_[i] = other.text_[i];
    size_ = other.size_;
    other.wipe();
  }

  const char* c_str() const { return text_.data(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::array<char, kCapacity + 1> text_{};
  std::size_t size_ = 0;
};

}  // namespace zarnok
