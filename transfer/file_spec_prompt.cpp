#include "transfer/file_spec_prompt.h"

#include <algorithm>

#include "core/base/capture_channel.h"
#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "core/base/line_input.h"
#include "core/base/printer_channel.h"
#include "core/base/scan_codes.h"
#include "platform/file_list.h"
#include "platform/keyboard.h"
#include "transfer/received_names.h"

namespace zarnok {

namespace {

constexpr int kSpecMaxLength = 128;
constexpr std::string_view kPromptText = "   specification:";

// Where the operation keeps the answer it last accepted; delete keeps none.
std::string* RememberedSpec(SharedState& st, TransferOp op) {
  switch (op) {
    case TransferOp::Receive: return &st.LastReceiveSpec;
    case TransferOp::Transmit: return &st.LastTransmitSpec;
    case TransferOp::View: return &st.LastViewSpec;
    case TransferOp::Delete: break;
  }
  return nullptr;
}

// The first key says where the input starts. Returns false when it cancels the prompt.
bool FirstKey(Program& p, TransferOp op, std::string* start) {
  auto& st = p.st;
  for (;;) {
    const std::string key = p.pf.keyboard.waitKey();
    if (key == "\r" || key == "\b") return false;
    if (IsExtendedKey(key)) {
      const int fn = FunctionKeyNumber(ScanCodeOf(key));
      if (fn == 0) {
        Beep(p);
        continue;
      }
      *start = st.FnKeyTexts[fn];
      return true;
    }
    if (key == " ") {
      const std::string* remembered = RememberedSpec(st, op);
      *start = remembered != nullptr ? *remembered : st.CurrentSpec;
      return true;
    }
    *start = key;
    return true;
  }
}

// The line editor goes on from the starting text; the answer, upper-cased, becomes the
// current answer.
void EditSpec(Program& p, const std::string& start) {
  auto& st = p.st;
  EchoAsTyped(p, start);
  st.InputLine = start;
  st.InputMaxLength = kSpecMaxLength;
  ReadInputLineContinue(p);
  UppercaseInput(p);
  st.CurrentSpec = st.InputLine;
  PrintLine(p);
  p.pf.screen.setCursorVisible(true);
}

// A specification starting with "?": the names matching its pattern.
void ShowMatchingFiles(Program& p) {
  const std::string pattern = FileListPattern(p.st.CurrentSpec, p.st.LoggedDrive);
  p.st.CurrentSpec = pattern;
  PrintLine(p);
  CallWithErrorTrap(p, [&] {
    PlaceScope place(Place::FileList);
    const std::vector<std::string> names = p.pf.channels.listFiles(pattern);
    ShowFileList(p.pf.screen, names);
    PrintLine(p);
  });
}

PromptResult Cancel(Program& p) {
  Beep(p);
  PrintLine(p, "===CANCELLED===");
  // After a file that could not be opened, channel 3 is closed and the remote may still be
  // held by the XOFF of a receive: the printer or a running transmission gets its channel
  // back, and the remote its XON.
  if (!p.pf.channels.isOpen(kAuxChannel)) RestorePrinterChannel(p);
  ReleaseXoff(p);
  return {};
}

// The option after "=". Returns false when the line settings do not allow what it asks for.
bool ApplyOption(Program& p, TransferOp op, const SpecParts& parts) {
  auto& st = p.st;
  const OptionEffect e = InterpretOption(parts.option, op);
  // The prompt of another operation never changes how a running transmission sends.
  if (e.setsTransmitMode && (op == TransferOp::Transmit || !st.TransmitActive)) {
    st.TransmitMode = e.transmitMode;
    if (e.transmitMode == "P") {
      st.PaceText = e.paceText;
      st.PaceValue = e.paceValue;
    }
  }
  if (!e.receiveMode.empty()) st.ReceiveMode = e.receiveMode;
  const std::string& mode = e.setsTransmitMode ? e.transmitMode : st.TransmitMode;
  const bool protocol = IsProtocolMode(mode) || IsProtocolMode(st.ReceiveMode);
  if ((mode == "B" || protocol) && st.DataBits != "8") {
    Beep(p);
    PrintLine(p, "*** You must communicate at 8 DATA BITS for binary or XMODEM ***");
    return false;
  }
  if (protocol && st.StripPairCount != 0) {
    Beep(p);
    PrintLine(p, "*** Stripping disabled for XMODEM ***");
    st.StripPairCount = 0;
  }
  return true;
}

// The drive a name stands on ("B:" of "B:NAME"), else the logged drive.
std::string DriveOf(const Program& p, const std::string& name) {
  return name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : p.st.LoggedDrive;
}

// A batch protocol's send takes every file the name or pattern matches; none is reported
// (as a file list's are) and false returned.
bool ListBatch(Program& p, const std::string& pattern, std::vector<std::string>* names) {
  names->clear();
  CallWithErrorTrap(p, [&] {
    PlaceScope place(Place::FileList);
    const std::string drive = DriveOf(p, pattern);
    for (const std::string& n : p.pf.channels.listFiles(pattern)) names->push_back(drive + n);
  });
  return !names->empty();
}

// A receive appends to its file on the capture channel; the others read theirs on channel 3.
// A receive with XMODEM or one of its variants goes into NAME.part until the file has come
// whole, so that is the file opened, as records: NAME itself is not touched (its name is checked
// all the same), and what an earlier receive left in NAME.part stays as it is until the new one
// begins (a text file's opening and closing would change its last byte).
void OpenForOperation(Program& p, TransferOp op, const std::string& name) {
  auto& ch = p.pf.channels;
  if (op == TransferOp::Receive) {
    CloseCaptureFile(p);
    if (IsProtocolMode(p.st.ReceiveMode)) {  // a batch receive opens nothing here
      PlaceScope place(Place::FileSpecOpen);
      ch.fileExists(name);
      const std::string part = PartFileName(name);
      ch.openRandom(kCaptureChannel, part);
      p.st.CaptureChannelFile = part;
      return;
    }
    OpenCaptureFile(p, name, Place::FileSpecOpen);
    return;
  }
  ch.close(kAuxChannel);
  PlaceScope place(Place::FileSpecOpen);
  ch.openInput(kAuxChannel, name);
}

PromptResult RunPrompt(Program& p, TransferOp op, std::string_view offered) {
  auto& st = p.st;
  for (;;) {
    st.DefaultPacingOffered = false;
    Print(p, kPromptText);
    st.InputAfterCursor = std::string(offered);
    offered = {};  // only at the first prompt
    if (!st.InputAfterCursor.empty()) {
      const int row = p.pf.screen.row(), col = p.pf.screen.col();
      EchoAsTyped(p, st.InputAfterCursor);
      p.pf.screen.locate(row, col);
    }
    std::string start;
    if (!FirstKey(p, op, &start)) {
      st.InputAfterCursor.clear();
      st.CurrentSpec.clear();
      PrintLine(p);
      return Cancel(p);
    }
    for (;;) {
      EditSpec(p, start);
      if (st.CurrentSpec.empty()) return Cancel(p);
      if (st.CurrentSpec[0] == '?') {
        ShowMatchingFiles(p);
        break;  // the prompt again
      }
      const std::string spec = WithLoggedDrive(st.CurrentSpec, st.LoggedDrive);
      st.CurrentSpec = spec;
      if (std::string* remembered = RememberedSpec(st, op)) *remembered = spec;
      const SpecParts parts = SplitSpecOption(spec);
      if (!parts.hasOption && op == TransferOp::Transmit && !st.DefaultPacingOption.empty() &&
          !st.DefaultPacingOffered) {
        // The default pacing is offered once: the line is shown again with it, for editing.
        st.DefaultPacingOffered = true;
        start = spec + st.DefaultPacingOption;
        p.pf.screen.locate(std::max(1, p.pf.screen.row() - 1), static_cast<int>(kPromptText.size()) + 1);
        Beep(p);
        continue;
      }
      st.CurrentSpec = parts.name;
      if (parts.hasOption && !ApplyOption(p, op, parts)) return {PromptResult::Kind::WrongDataBits, parts.name, {}};
      const std::string& mode = op == TransferOp::Receive ? st.ReceiveMode : st.TransmitMode;
      if (parts.hasOption && IsBatchMode(mode) && op == TransferOp::Receive) {
        // The sender names the files; they go to the drive.
        const std::string drive = DriveOf(p, parts.name);
        PrintLine(p, std::string(drive.size() + 18, '='));
        return {PromptResult::Kind::Opened, drive, {}};
      }
      if (parts.hasOption && IsBatchMode(mode) && op == TransferOp::Transmit) {
        std::vector<std::string> names;
        if (!ListBatch(p, parts.name, &names)) break;  // the prompt again
        PrintLine(p, std::string(parts.name.size() + 18, '='));
        return {PromptResult::Kind::Opened, parts.name, names};
      }
      OpenForOperation(p, op, parts.name);
      PrintLine(p, std::string(parts.name.size() + 18, '='));
      return {PromptResult::Kind::Opened, parts.name, {}};
    }
  }
}

}  // namespace

PromptResult FileSpecPrompt(Program& p, TransferOp op, std::string_view offered) {
  PromptResult result;
  RunAsContinuationPoint(p, Continuation::FileSpecPrompt, [&](const Resumption&) { result = RunPrompt(p, op, offered); });
  return result;
}

}  // namespace zarnok
