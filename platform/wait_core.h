// The platform's one wait, shared by the host and the simulation: it checks the conditions the
// caller named, lets every participant prepare, blocks once in the blocker (poll() or the
// virtual clock) until the earliest deadline or descriptor, services every participant, and
// looks again.
#pragma once

#include <vector>

#include "platform/events.h"
#include "platform/wait_list.h"

namespace zarnok {

class Keyboard;
class SerialPort;

class WaitCore final : public Events {
 public:
  WaitCore(Clock& clock, WaitBlocker& blocker) : clock_(clock), blocker_(blocker) {}

  // Where the named conditions are read: Wake::Key from the keyboard, the others from the
  // serial port. Both also take part in every wait.
  void setKeyboard(Keyboard* keyboard) { keyboard_ = keyboard; }
  void setSerial(SerialPort* serial);
  // Another participant (the screen, a sound output, ...), serviced in the order added.
  void addParticipant(WaitParticipant& participant) { participants_.push_back(&participant); }

  Wake waitUntil(Nanos deadline, Wake on) override;

 private:
  Wake holding(Wake on);

  Clock& clock_;
  WaitBlocker& blocker_;
  Keyboard* keyboard_ = nullptr;
  SerialPort* serial_ = nullptr;
  std::vector<WaitParticipant*> participants_;
};

}  // namespace zarnok
