#include "core/transfer_keys.h"

#include "config/comm_parameters.h"
#include "core/base/console_text.h"
#include "transfer/capture.h"
#include "transfer/delete_file.h"
#include "transfer/file_spec_prompt.h"
#include "transfer/transmit.h"
#include "transfer/view_file.h"

namespace zarnok {

namespace {

void Heading(Program& p, std::string_view heading) {
  Beep(p);
  PrintLine(p);
  PrintLine(p, heading);
}

// What the prompt ended with when it opened nothing. True when it did open the file.
bool Opened(Program& p, const PromptResult& r) {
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
  st.CaptureFileName = r.fileName;
  return StartOfReceive(p);
}

LoopStart TransmitFileKey(Program& p) {
  auto& st = p.st;
  if (st.TransmitActive) {
    TerminateTransmission(p);
    return BackToLoopTop();
  }
  st.TransmitMode.clear();
  Heading(p, "===TRANSMIT A FILE===");
  const PromptResult r = FileSpecPrompt(p, TransferOp::Transmit);
  if (!Opened(p, r)) return BackToLoopTop();
  st.TransmitFileName = r.fileName;
  return StartOfTransmission(p);
}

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
