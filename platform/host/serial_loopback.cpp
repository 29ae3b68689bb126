// A loopback plug on the port: what is transmitted comes straight back.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/host/serial_host_lines.h"

namespace zarnok {

namespace {

class LoopbackLine final : public SerialDevice {
 public:
  void open(const SerialParams&) override {
    open_ = true;
    clear();
  }
  void close() override {
    open_ = false;
    clear();
  }
  bool isOpen() const override { return open_; }

  std::size_t receive(std::uint8_t* dst, std::size_t max) override {
    const std::size_t n = std::min(max, pending_.size() - head_);
    std::memcpy(dst, pending_.data() + head_, n);
    head_ += n;
    if (head_ == pending_.size()) {
      clear();
    } else if (head_ >= 4096 && head_ * 2 >= pending_.size()) {
      pending_.erase(0, head_);  // keep a queue that is never drained from growing
      head_ = 0;
    }
    return n;
  }

  void transmit(std::string_view bytes) override {
    if (!open_) RaiseError(err::kBadFileNumber, "serial line not open");
    pending_.append(bytes);
  }

  void setBreak(bool) override {}
  bool transmitterEmpty() override { return true; }
  std::string describe() const override { return "loopback"; }

 private:
  void clear() {
    pending_.clear();
    head_ = 0;
  }

  bool open_ = false;
  std::string pending_;
  std::size_t head_ = 0;
};

}  // namespace

std::unique_ptr<SerialDevice> MakeLoopbackLine() { return std::make_unique<LoopbackLine>(); }

}  // namespace zarnok
