#include "platform/host/host_wait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"

namespace zarnok {

void HostPollBlocker::block(WaitList& list, Nanos until) {
  std::vector<WaitFd>& watched = list.fds();
  std::vector<pollfd>& fds = fds_;
  fds.resize(watched.size());
  for (std::size_t i = 0; i < watched.size(); ++i) {
    short events = 0;
    if (watched[i].events & kFdReadable) events |= POLLIN;
    if (watched[i].events & kFdWritable) events |= POLLOUT;
    fds[i] = {watched[i].fd, events, 0};
    watched[i].revents = 0;
  }
  timespec timeout{};
  timespec* timeout_ptr = nullptr;
  if (until != kForever) {
    const Nanos left = std::max<Nanos>(0, until - clock_.now());
    timeout = {static_cast<time_t>(left / kNanosPerSecond), static_cast<long>(left % kNanosPerSecond)};
    timeout_ptr = &timeout;
  }
  const int ready = ::ppoll(fds.data(), fds.size(), timeout_ptr, nullptr);
  if (ready < 0 && errno != EINTR) RaiseError(err::kDeviceIoError, std::string("poll: ") + std::strerror(errno));
  if (ready <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    const short ev = fds[i].revents;
    unsigned r = 0;
    if (ev & POLLIN) r |= kFdReadable;
    if (ev & POLLOUT) r |= kFdWritable;
    if (ev & POLLHUP) r |= kFdHangUp;
    if (ev & (POLLERR | POLLNVAL)) r |= kFdError;
    watched[i].revents = r;
  }
}

}  // namespace zarnok
