/*
 * Puts a SharedState back to its start values by building a new one, carrying over the fields that
 * outlive a restart, and moving the result into the caller's object. A field not named here falls
 * back to its initializer in the header, so a field added there is reset unless a line here keeps
 * it.
 */
#include "core/base/shared_state.h"

namespace zarnok {

void ResetSharedState(SharedState& st) {
  SharedState fresh;
  // Kept across a restart.
  fresh.AltMacros = std::move(st.AltMacros);
  fresh.FnKeyTexts = std::move(st.FnKeyTexts);
  fresh.TransmitActive = st.TransmitActive;
  fresh.TransmitMode = std::move(st.TransmitMode);
  fresh.ReceiveMode = std::move(st.ReceiveMode);
  fresh.SplitLine = std::move(st.SplitLine);
  fresh.SplitCol = st.SplitCol;
  fresh.PrintLineBuffer = std::move(st.PrintLineBuffer);
  fresh.TypedColumn = st.TypedColumn;
  fresh.InputLine = std::move(st.InputLine);
  fresh.InputMaxLength = st.InputMaxLength;
  fresh.StatusText = std::move(st.StatusText);
  fresh.ScanCode = st.ScanCode;
  fresh.AnsiOn = st.AnsiOn;
  fresh.PcJrOn = st.PcJrOn;
  fresh.LastReceiveSpec = std::move(st.LastReceiveSpec);
  fresh.LastTransmitSpec = std::move(st.LastTransmitSpec);
  fresh.LastViewSpec = std::move(st.LastViewSpec);
  fresh.CurrentSpec = std::move(st.CurrentSpec);
  fresh.TransmitLength = st.TransmitLength;
  fresh.TransmitRecord = st.TransmitRecord;
  fresh.CharsPerMinute = st.CharsPerMinute;
  fresh.TransmitPending = std::move(st.TransmitPending);
  // Owned elsewhere and reset by their owners.
  fresh.CaptureBuffers = std::move(st.CaptureBuffers);
  fresh.CurrentBuffer = st.CurrentBuffer;
  fresh.FlushPending = st.FlushPending;
  fresh.LineQuiet = st.LineQuiet;
  fresh.CaptureChannelFile = std::move(st.CaptureChannelFile);
  fresh.ErrorTrapArmed = st.ErrorTrapArmed;
  fresh.ErrorHandlerActive = st.ErrorHandlerActive;
  // The strings moved out above have unspecified contents in st until this line, so nothing may
  // read st in between.
  st = std::move(fresh);
}

}  // namespace zarnok
