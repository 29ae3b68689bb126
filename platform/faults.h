// Fault injection: make the next call (or every call) of a named operation raise error N.
//
// The operations check in by name at the top of each platform operation that can fail:
//   serial.open serial.close serial.read serial.write serial.waiting serial.register
//   printer.open printer.write printer.width
//   file.open file.read file.write file.close file.delete file.list file.get file.put
//   file.sync file.rename (inside the disk: a data file taking the place of the old one, or a
//   damaged one kept aside)
// `detail` is what the operation works on (a file name, an open string); a fault armed with a
// match fires only when the detail contains it (case-insensitive).
// On the host nothing is ever armed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarnok {

class FaultInjector {
 public:
  // The next `times` calls of `op` (whose detail contains `match`) raise `number`, after the
  // first `skip` such calls have passed.
  void failNext(std::string op, int number, std::string match = {}, int times = 1, int skip = 0);
  // Every call of `op` raises `number` until clear().
  void failAlways(std::string op, int number, std::string match = {});
  void clear(std::string_view op = {});
  // Raises when a fault for `op` is armed.
  void check(std::string_view op, std::string_view detail = {}) {
    if (!faults_.empty()) checkArmed(op, detail);  // the usual case costs a load: none is armed
  }
  // How many faults have fired so far.
  int fired() const { return fired_; }

 private:
  struct Fault {
    std::string op;
    std::string match;
    int number;
    int times;  // < 0: always
    int skip;
  };
  void checkArmed(std::string_view op, std::string_view detail);

  std::vector<Fault> faults_;
  int fired_ = 0;
};

}  // namespace zarnok
