#include "dialing/dialing.h"

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/line_settings.h"
#include "core/base/status_line.h"
#include "dialing/directory_file.h"

namespace zarnok {

namespace {

// Notes the settings of a port that is open, in case the entry's are refused.
void RememberWorkingLine(Program& p) {
  auto& st = p.st;
  if (!p.pf.channels.isOpen(kSerialChannel)) return;
  st.LineBeforeDialOpenString = st.ComOpenString;
  st.LineBeforeDialBaud = st.BaudRate;
  st.LineBeforeDialParity = st.Parity;
  st.LineBeforeDialDataBits = st.DataBits;
  st.LineBeforeDialStopBits = st.StopBits;
}

// The entry's speed and format, and the open string built from them.
void TakeLineParameters(SharedState& st, const DirectoryRecord& e) {
  st.BaudRate = e.Baud[0] == ' ' ? e.Baud.substr(1) : e.Baud;
  st.Parity = std::string(1, e.Parity);
  st.DataBits = std::string(1, e.DataBits);
  st.StopBits = std::string(1, e.StopBits);
  st.ComOpenString = BuildComOpenString(st);
}

// The port reopened with the entry's open string, the modem's format command first when due.
void ReopenWithEntryParameters(Program& p) {
  auto& ch = p.pf.channels;
  PlaceScope place(Place::DirectoryReopen);
  if (ch.isOpen(kSerialChannel)) {
    ReopenSerialPort(p);
  } else {
    // A refused entry left the port closed: there is no modem to send the format command to.
    ch.openSerial(kSerialChannel, p.st.ComOpenString);
  }
}

// The character a strip or replacement code gives; a code above 255 counts as 0, a negative
// one gives no character at all.
char CodeCharacter(const std::string& code_text) {
  int code = WholeNumber(code_text);
  if (code > 255) code = 0;
  if (code < 0) RaiseError(err::kIllegalFunctionCall, "strip code " + code_text);
  return static_cast<char>(code);
}

// The entry's strip/convert pairs; pairs above its count keep their old values.
void TakeStripPairs(Program& p, const DirectoryRecord& e) {
  auto& st = p.st;
  PlaceScope place(Place::DirectoryStrip);
  st.StripPairCount = e.StripCount;
  for (int k = 1; k <= e.StripCount; ++k) {
    const std::string strip = e.StripCodeText(k, false);
    const std::string replace = e.StripCodeText(k, true);
    st.StripChar[k] = CodeCharacter(strip);
    const char r = CodeCharacter(replace);
    st.ReplaceText[k] = r == 0 ? std::string() : std::string(1, r);
  }
}

}  // namespace

void SendDialCommand(Program& p) {
  PlaceScope place(Place::Dialing);
  p.pf.channels.print(kSerialChannel, p.st.ModemDialCommand + p.st.LastNumber + kCr);
}

void DialEntry(Program& p, int n) {
  auto& st = p.st;
  auto& screen = p.pf.screen;
  PlaceScope place(Place::Dialing);
  const DirectoryRecord e = ReadEntry(p, n);
  RememberWorkingLine(p);
  TakeLineParameters(st, e);
  ReopenWithEntryParameters(p);
  st.EchoOn = e.Echo == 'Y';
  st.MessagesOn = e.Messages == 'Y';
  TakeStripPairs(p, e);
  st.DefaultPacingOption = e.PacingLength != 0 ? "=P" + e.PacingText() : std::string();

  screen.clear();
  screen.locate(1, 1);
  screen.setCursorVisible(true);
  PrintLine(p, "===DIALING " + e.Name);
  st.LastDialedName = e.Name;

  st.LastNumber = e.PhoneText();
  if (st.UsePlusNumber) st.LastNumber = st.LongDistancePlus + st.LastNumber;
  if (st.UseMinusNumber) st.LastNumber = st.LongDistanceMinus + st.LastNumber;
  SendDialCommand(p);
  st.ConnectTime = p.pf.clock.timeOfDay();

  ReturnCaptureChannel(p);
  RefreshLine25(p);
}

void DialTypedNumber(Program& p, std::string_view text) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  PlaceScope place(Place::Dialing);
  if (!text.empty() && text[0] == '+') {
    st.LastNumber = st.LongDistancePlus + std::string(text.substr(1));
  } else if (!text.empty() && text[0] == '-') {
    st.LastNumber = st.LongDistanceMinus + std::string(text.substr(1));
  } else {
    st.LastNumber = std::string(text);
  }
  ApplyDefaultLineSettings(p);
  ch.close(kSerialChannel);
  ch.openSerial(kSerialChannel, st.ComOpenString);
  SendDialCommand(p);
  st.ConnectTime = p.pf.clock.timeOfDay();
  PrintLine(p);
  p.pf.screen.setCursorVisible(true);
}

void EnsurePortOpenAfterRefusedEntry(Program& p) {
  auto& st = p.st;
  if (p.pf.channels.isOpen(kSerialChannel) || st.LineBeforeDialOpenString.empty()) return;
  st.ComOpenString = st.LineBeforeDialOpenString;
  st.BaudRate = st.LineBeforeDialBaud;
  st.Parity = st.LineBeforeDialParity;
  st.DataBits = st.LineBeforeDialDataBits;
  st.StopBits = st.LineBeforeDialStopBits;
  PlaceScope place(Place::Dialing);
  p.pf.channels.openSerial(kSerialChannel, st.ComOpenString);
}

}  // namespace zarnok
