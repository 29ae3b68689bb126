// Where the host's waits block: one ppoll() on the descriptors the participants named, until
// the earliest deadline.
#pragma once

#include <poll.h>

#include <vector>

#include "platform/clock.h"
#include "platform/wait_list.h"

namespace zarnok {

class HostPollBlocker final : public WaitBlocker {
 public:
  explicit HostPollBlocker(Clock& clock) : clock_(clock) {}
  void block(WaitList& list, Nanos until) override;

 private:
  Clock& clock_;
  std::vector<pollfd> fds_;
};

}  // namespace zarnok
