// Printers "LPT1:" to "LPT3:".
#pragma once

#include <memory>
#include <string_view>

namespace zarnok {

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Sends text as the program wrote it (lines end with a carriage return alone). Raises 24
  // (printer off or not answering), 25 (fault) or 27 (out of paper).
  virtual void write(std::string_view text) = 0;
  virtual void close() = 0;
};

class Printers {
 public:
  virtual ~Printers() = default;
  // Printer 1-3. A printer that is not connected opens, but its writes time out (24).
  virtual std::unique_ptr<PrinterDevice> open(int number) = 0;
};

}  // namespace zarnok
