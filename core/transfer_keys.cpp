#include "core/transfer_keys.h"

#include "config/comm_parameters.h"
#include "core/base/console_text.h"
#include "transfer/capture.h"
#include "transfer/delete_file.h"
#include "transfer/file_spec_prompt.h"
#include "transfer/protocol_transfer.h"
#include "transfer/transmit.h"
#include "transfer/view_file.h"

namespace zarnok {

namespace {

void Heading(Program& p, std::string_view heading) {
  Beep(p);
  PrintLine(p);
  PrintLine(p, heading);
}

// What the prompt ended with when it opened nothing. True when it did open the file. A
// protocol other than XMODEM that does not start leaves no mode behind for the error rules.
bool Opened(Program& p, const PromptResult& r) {
  if (Protocol protocol; r.kind != PromptResult::Kind::Opened) {
    if (ProtocolOfMode(p.st.ReceiveMode, &protocol)) p.st.ReceiveMode.clear();
    if (ProtocolOfMode(p.st.TransmitMode, &protocol)) p.st.TransmitMode.clear();
  }
  // With 7 data bits the parameters menu follows the message, below it.
  if (r.kind == PromptResult::Kind::WrongDataBits) CommParametersMenuContinue(p);
  return r.kind == PromptResult::Kind::Opened;
}

}  // namespace

LoopStart ReceiveFileKey(Program& p) {
  auto& st = p.st;
  if (st.CaptureActive) {
    EndOfReceive(p);
    return BackToLoopTop();
  }
  st.ReceiveMode.clear();
  Heading(p, "===RECEIVE A FILE===");
  const PromptResult r = FileSpecPrompt(p, TransferOp::Receive);
  if (!Opened(p, r)) return BackToLoopTop();
  if (Protocol protocol; ProtocolOfMode(st.ReceiveMode, &protocol)) {
    ProtocolReceive(p, protocol, r.fileName);
    return BackToLoopTop();
  }
  st.CaptureFileName = r.fileName;
  return StartOfReceive(p);
}

// The transmit prompt (with `offered` standing after the cursor) and what it asks for.
LoopStart TransmitPrompt(Program& p, std::string_view offered, bool* declined = nullptr) {
  auto& st = p.st;
  st.TransmitMode.clear();
  Heading(p, "===TRANSMIT A FILE===");
  const PromptResult r = FileSpecPrompt(p, TransferOp::Transmit, offered);
  if (declined != nullptr) *declined = r.kind == PromptResult::Kind::Cancelled;
  if (!Opened(p, r)) return BackToLoopTop();
  if (Protocol protocol; ProtocolOfMode(st.TransmitMode, &protocol)) {
    ProtocolSend(p, protocol, r.names.empty() ? std::vector<std::string>{r.fileName} : r.names);
    return BackToLoopTop();
  }
  st.TransmitFileName = r.fileName;
  return StartOfTransmission(p);
}

LoopStart TransmitFileKey(Program& p) {
  if (p.st.TransmitActive) {
    TerminateTransmission(p);
    return BackToLoopTop();
  }
  return TransmitPrompt(p, {});
}

LoopStart OfferZmodemSend(Program& p, bool* declined) { return TransmitPrompt(p, "=Z", declined); }

LoopStart ViewFileKey(Program& p) {
  Heading(p, "===VIEW A FILE===");
  const PromptResult r = FileSpecPrompt(p, TransferOp::View);
  if (!Opened(p, r)) return BackToLoopTop();
  p.st.ViewFileName = r.fileName;
  ViewFile(p);
  return BackToLoopTop();
}

LoopStart DeleteFileKey(Program& p) {
  Heading(p, "===DELETE A FILE===");
  const PromptResult r = FileSpecPrompt(p, TransferOp::Delete);
  if (!Opened(p, r)) return BackToLoopTop();
  DeleteFile(p, r.fileName);
  return BackToLoopTop();
}

}  // namespace zarnok
