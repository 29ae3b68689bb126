#include "transfer/protocol_transfer.h"

#include <memory>

#include "core/base/capture_channel.h"
#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "core/base/printer_channel.h"
#include "core/base/status_line.h"
#include "transfer/received_names.h"
#include "transfer/transfer_screen.h"
#include "transfer/xymodem_transfer.h"
#include "transfer/zmodem_receive.h"
#include "transfer/zmodem_send.h"

namespace zarnok {

namespace {

constexpr int kMostLineFaults = 12;  // line faults in one transfer before it is given up
constexpr Nanos kBinaryWait = 3 * kNanosPerSecond;
constexpr Nanos kBinaryLook = kNanosPerSecond / 20;

// A file transfer needs every byte value to pass; a telnet line that is not binary changes
// carriage returns (and the remote may change more). A remote may have turned BINARY down
// while its terminal was in line mode and agree now that a transfer program has it: it is asked
// once more, and given a few seconds.
bool LineCarriesEveryByte(Program& p) {
  auto& serial = p.pf.serial;
  if (serial.carriesEveryByte()) return true;
  serial.askForEveryByte();
  const Nanos until = p.pf.clock.now() + kBinaryWait;
  while (!serial.carriesEveryByte() && p.pf.clock.now() < until) p.pf.events.sleepUntil(p.pf.clock.now() + kBinaryLook);
  if (serial.carriesEveryByte()) return true;
  Beep(p);
  PrintLine(p, "*** Not started: without BINARY from the remote the line would change the data");
  return false;
}

// Runs an engine where the error rules can reach it: a line fault runs it again (it goes on
// where it was), the full-disk rule's cancel step abandons it, and an error that carries work
// on anywhere else abandons it on the way.
template <class Engine>
TransferOutcome RunWithErrorRules(Program& p, Engine& engine, ContinuationPoints points, Continuation cancel) {
  TransferOutcome outcome;
  int runs = 0;
  try {
    RunAsContinuationPoint(p, points, [&](const Resumption& r) {
      PlaceScope place(Place::ProtocolTransfer);
      if ((!r.first() && r.point == cancel) || ++runs > kMostLineFaults + 1) {
        outcome = engine.abandon();
        return;
      }
      outcome = engine.run();
    });
  } catch (const Resume&) {
    // The remote is told to stop on the way out; a line that fails even at that has no more
    // to say, and the error that carries the work on stands.
    try {
      engine.abandon();
    } catch (const PlatformError&) {
    }
    throw;
  }
  return outcome;
}

// A line fault goes on in the receive; a full disk's rule cancels it.
const ContinuationPoints kReceivePoints = {Continuation::ProtocolReceiveWait, Continuation::ProtocolReceiveCancel};

// The NAME.part that an XMODEM-CRC or XMODEM-1K prompt opened, for a receive that does not
// start: closed, and removed when it holds nothing (what an earlier receive left there stays).
void CloseUnusedPart(Program& p, const std::string& name) {
  if (!p.pf.channels.isOpen(kCaptureChannel)) return;
  p.st.CaptureChannelFile.clear();
  const std::string part = PartFileName(name);
  try {
    p.pf.channels.close(kCaptureChannel);
    const std::optional<FileFacts> facts = p.pf.channels.fileFacts(part);
    if (facts && facts->regular && facts->length == 0) p.pf.channels.deleteFile(part);
  } catch (const PlatformError&) {
    // An empty file that could not be removed is left; nothing else hangs on it.
  }
}

void Heading(Program& p, std::string text) {
  PrintLine(p, text);
  PrintLine(p);
}

}  // namespace

bool ProtocolOfMode(std::string_view mode, Protocol* protocol) {
  if (mode == "Z") *protocol = Protocol::Zmodem;
  else if (mode == "Y") *protocol = Protocol::Ymodem;
  else if (mode == "G") *protocol = Protocol::YmodemG;
  else if (mode == "C") *protocol = Protocol::XmodemCrc;
  else if (mode == "K") *protocol = Protocol::Xmodem1k;
  else return false;
  return true;
}

std::string ModeOfProtocol(Protocol protocol) {
  switch (protocol) {
    case Protocol::Zmodem: return "Z";
    case Protocol::Ymodem: return "Y";
    case Protocol::YmodemG: return "G";
    case Protocol::XmodemCrc: return "C";
    case Protocol::Xmodem1k: return "K";
  }
  return "";
}

void ProtocolReceive(Program& p, Protocol protocol, const std::string& target, std::string first) {
  auto& st = p.st;
  if (!LineCarriesEveryByte(p)) {
    st.ReceiveMode.clear();
    if (!IsBatchProtocol(protocol)) CloseUnusedPart(p, target);
    return;
  }
  st.ReceiveMode = ModeOfProtocol(protocol);
  // The file goes on the capture channel: a running capture writes what it holds and lends it
  // (the NAME.part an XMODEM-CRC or XMODEM-1K prompt opened there is begun anew anyway).
  const bool capturing = st.CaptureActive;
  if (p.pf.channels.isOpen(kCaptureChannel)) {
    CloseCaptureFile(p);
    ReleaseXoff(p);
  }
  Heading(p, "===RECEIVE WITH " + std::string(ProtocolName(protocol)) + "===");
  st.StatusText = " Receiving with " + std::string(ProtocolName(protocol)) + " into " + target + "  (ALT-R to Terminate)";
  ShowStatusMessage(p);
  TransferScreen screen(p, protocol, true);
  const TransferLink link{p.pf.channels, p.pf.events, p.pf.clock, kSerialChannel, kCaptureChannel};
  TransferOutcome outcome;
  const auto done = [&] {
    st.ReceiveMode.clear();
    if (capturing) RestoreCaptureFile(p);
  };
  try {
    if (protocol == Protocol::Zmodem) {
      ZmodemReceive engine(link, screen, target);
      engine.takeFirst(std::move(first));
      outcome = RunWithErrorRules(p, engine, kReceivePoints, Continuation::ProtocolReceiveCancel);
    } else {
      XymodemReceive engine(link, screen, protocol, target);
      outcome = RunWithErrorRules(p, engine, kReceivePoints, Continuation::ProtocolReceiveCancel);
    }
  } catch (const Resume&) {
    done();
    throw;
  }
  screen.finish(outcome);
  done();
  RefreshLine25(p);
}

void ProtocolSend(Program& p, Protocol protocol, const std::vector<std::string>& names) {
  auto& st = p.st;
  if (!LineCarriesEveryByte(p)) {
    st.TransmitMode.clear();
    return;
  }
  st.TransmitMode = ModeOfProtocol(protocol);
  // The files go on channel 3, which the printer lends.
  p.pf.channels.close(kAuxChannel);
  Heading(p, "===TRANSMIT WITH " + std::string(ProtocolName(protocol)) + "===");
  st.StatusText = " Sending with " + std::string(ProtocolName(protocol)) + "  (ALT-T to Terminate)";
  ShowStatusMessage(p);
  TransferScreen screen(p, protocol, false);
  const TransferLink link{p.pf.channels, p.pf.events, p.pf.clock, kSerialChannel, kAuxChannel};
  TransferOutcome outcome;
  const auto done = [&] {
    st.TransmitMode.clear();
    RestorePrinterChannel(p);
  };
  try {
    if (protocol == Protocol::Zmodem) {
      ZmodemSend engine(link, screen, names);
      outcome = RunWithErrorRules(p, engine, Continuation::ProtocolSendWait, Continuation::None);
    } else {
      XymodemSend engine(link, screen, protocol, names);
      outcome = RunWithErrorRules(p, engine, Continuation::ProtocolSendWait, Continuation::None);
    }
  } catch (const Resume&) {
    done();
    throw;
  }
  screen.finish(outcome);
  done();
  RefreshLine25(p);
}

}  // namespace zarnok
