#include "platform/host/exit_cleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace zarnok {

namespace {

constexpr int kSlots = 4;
constexpr std::size_t kPathMax = 1024;

struct LinkSlot {
  char link[kPathMax];
  char target[kPathMax];
  volatile std::sig_atomic_t used;
};

LinkSlot g_links[kSlots];

bool Fits(const std::string& s) { return !s.empty() && s.size() < kPathMax; }

}  // namespace

bool RemoveLinkAtSignal(const std::string& link, const std::string& target) {
  if (!Fits(link) || !Fits(target)) return false;
  for (LinkSlot& slot : g_links) {
    if (slot.used) continue;
    std::memcpy(slot.link, link.c_str(), link.size() + 1);
    std::memcpy(slot.target, target.c_str(), target.size() + 1);
    slot.used = 1;  // only now may a handler look at it
    return true;
  }
  return false;
}

void ForgetLinkAtSignal(const std::string& link) {
  for (LinkSlot& slot : g_links) {
    if (slot.used && link == slot.link) slot.used = 0;
  }
}

void RemoveLinksNow() {
  for (LinkSlot& slot : g_links) {
    if (!slot.used) continue;
    slot.used = 0;
    char now[kPathMax];
    const ssize_t n = ::readlink(slot.link, now, sizeof now - 1);
    if (n < 0) continue;
    now[n] = '\0';
    if (std::strcmp(now, slot.target) == 0) ::unlink(slot.link);
  }
}

}  // namespace zarnok
