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
  // Texts start empty and flags off; the values from the defaults come with the defaults load.
  fresh.CrSubstitute.clear();
  fresh.LoggedDrive.clear();
  fresh.ScreenDumpFile.clear();
  fresh.ConnectPrompt.clear();
  fresh.PrintPort.clear();
  fresh.BaudRate.clear();
  fresh.Parity.clear();
  fresh.DataBits.clear();
  fresh.StopBits.clear();
  fresh.CommPort.clear();
  fresh.CommInit.clear();
  fresh.HelpLineOn = false;
  fresh.ForegroundColor = 0;
  fresh.BackgroundColor = 0;
  fresh.HighlightColor = 0;
  fresh.BaseForeground = 0;
  fresh.BaseBackground = 0;
  fresh.RedialDelay = 0;
  fresh.LineControlPort = 0;
  fresh.LineStatusPort = 0;
  fresh.ConnectTime = "--";
  fresh.SavedRow = 1;
  fresh.SavedCol = 1;
  st = std::move(fresh);
}

}  // namespace zarnok
