#include "platform/wait_core.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/serial.h"

namespace zarnok {

void WaitCore::setSerial(SerialPort* serial) {
  if (serial_ != nullptr) std::erase(participants_, static_cast<WaitParticipant*>(serial_));
  serial_ = serial;
  if (serial_ != nullptr) participants_.insert(participants_.begin(), serial_);
}

Wake WaitCore::holding(Wake on) {
  Wake held = Wake::None;
  if (Names(on, Wake::Key) && keyboard_ != nullptr && keyboard_->keyWaiting()) held = held | Wake::Key;
  if (serial_ != nullptr) {
    if (Names(on, Wake::Byte) && serial_->takeInAll() > 0) held = held | Wake::Byte;
    if (Names(on, Wake::TransmitterEmpty) && serial_->transmitterEmpty()) held = held | Wake::TransmitterEmpty;
    if (Names(on, Wake::DeviceEvent) && serial_->deviceEvent()) held = held | Wake::DeviceEvent;
  }
  return held;
}

Wake WaitCore::waitUntil(Nanos deadline, Wake on) {
  for (;;) {
    throwIfStopRequested();
    const Wake held = holding(on);
    if (held != Wake::None) return held;
    const Nanos t = clock_.now();
    if (t >= deadline) return Wake::None;
    WaitList list(t, on);
    for (WaitParticipant* p : participants_) p->prepareWait(list);
    blocker_.block(list, std::min(deadline, list.deadline()));
    for (WaitParticipant* p : participants_) p->serviceWait(list);
  }
}

}  // namespace zarnok
