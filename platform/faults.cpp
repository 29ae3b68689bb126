#include "platform/faults.h"

#include <algorithm>
#include <cctype>

#include "platform/error.h"

namespace zarnok {

namespace {
bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != hay.end();
}
}  // namespace

void FaultInjector::failNext(std::string op, int number, std::string match, int times, int skip) {
  faults_.push_back({std::move(op), std::move(match), number, times, skip});
}

void FaultInjector::failAlways(std::string op, int number, std::string match) {
  faults_.push_back({std::move(op), std::move(match), number, -1, 0});
}

void FaultInjector::clear(std::string_view op) {
  std::erase_if(faults_, [&](const Fault& f) { return op.empty() || f.op == op; });
}

void FaultInjector::checkArmed(std::string_view op, std::string_view detail) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op || !ContainsNoCase(detail, it->match)) continue;
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    const int number = it->number;
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    ++fired_;
    RaiseError(number, std::string(op) + " " + std::string(detail));
  }
}

}  // namespace zarnok
