/*
 * Builds the serial port's open string and puts it to use. ApplyDefaultLineSettings changes the
 * shared state alone; the port takes up a new ComOpenString when ReopenSerialPort runs.
 */
#include "core/base/line_settings.h"

namespace zarnok {

std::string BuildComOpenString(std::string_view port, std::string_view baud, std::string_view parity,
                               std::string_view data_bits, std::string_view stop_bits, std::string_view init) {
  std::string s;
  s.append(port).append(baud).append(",").append(parity).append(",").append(data_bits).append(",");
  s.append(stop_bits).append(init);
  return s;
}

std::string BuildComOpenString(const SharedState& st) {
  return BuildComOpenString(st.CommPort, st.BaudRate, st.Parity, st.DataBits, st.StopBits, st.CommInit);
}

std::string FormatCommandFor(std::string_view open_string) {
  // Index 11 must exist before it is read. In "COM1:300,E,7,1" it holds the 7, which gives F 3.
  if (open_string.size() < 12) return {};
  // The literal is in two pieces because F is a hex digit and would otherwise be read as part of
  // the \x0E escape.
  if (open_string[11] == '7') return "\x0E" "F 3\r";
  if (open_string[11] == '8') return "\x0E" "F 4\r";
  return {};
}

void ReopenSerialPort(Program& p) {
  auto& ch = p.pf.channels;
  const std::string format = FormatCommandFor(p.st.ComOpenString);
  if (!format.empty()) ch.print(kSerialChannel, format);
  ch.close(kSerialChannel);
  ch.openSerial(kSerialChannel, p.st.ComOpenString);
}

void ApplyDefaultLineSettings(Program& p) {
  auto& st = p.st;
  st.ComOpenString = st.DefaultComOpenString;
  st.EchoOn = st.DefaultEcho;
  st.MessagesOn = st.DefaultMessages;
  st.StripPairCount = st.DefaultStripCount;
  for (int k = 1; k <= 3; ++k) {
    st.StripChar[k] = st.DefaultStripChar[k];
    st.ReplaceText[k] = st.DefaultReplaceText[k];
  }
  st.DefaultPacingOption = st.DefaultPacing;
}

}  // namespace zarnok
