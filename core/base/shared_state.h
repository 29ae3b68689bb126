// The one shared state of the program: settings, flags and texts that every part reads and
// changes by these names, plus the shared constants.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/display_state.h"

namespace zarnok {

// ---- shared constants ------------------------------------------------------------------------
inline constexpr char kCr = 13;
inline constexpr char kLf = 10;
inline constexpr char kBackspace = 8;
inline constexpr char kXon = 17;
inline constexpr char kXoff = 19;
inline constexpr char kSoh = 1;
inline constexpr char kEot = 4;
inline constexpr char kAck = 6;
inline constexpr char kNak = 21;
inline constexpr char kCan = 24;
inline constexpr char kBell = 7;
inline constexpr char kEndOfFile = 26;
inline constexpr char kEsc = 27;
inline constexpr char kDel = 127;
inline constexpr char kBoxBar = static_cast<char>(179);
inline constexpr std::string_view kEnterSymbol = "\x11\xC4\xD9";
inline constexpr std::string_view kProceedMessage = "===Proceed ...";
inline constexpr std::array<std::string_view, 4> kFnKeyGroupLabels = {"Func", " Alt", "Shft", "Ctrl"};
inline constexpr std::string_view DefaultsFileName = "qorvid.def";
inline constexpr std::string_view DirectoryFileName = "qorvid.dir";
inline constexpr std::string_view KeyFileName = "qorvid.key";
inline constexpr std::string_view FileMarker = "INITIALIII";
inline constexpr int kDefaultItemCount = 29;
inline const std::string BlankLine(79, ' ');
inline constexpr int kMaxText = 255;  // longest text value

// The three channels and what they hold.
inline constexpr int kSerialChannel = 1;   // the serial port (at start-up, first the defaults file)
inline constexpr int kCaptureChannel = 2;  // the capture file, borrowed by the data files
inline constexpr int kAuxChannel = 3;      // the printer, or the file being sent or viewed

// Who has borrowed the capture channel for a data file (core/base/channel_loan.h).
enum class CaptureBorrower : std::uint8_t { None, DirectoryFile, KeyFile, DefaultsFile, ScreenDump };

// ---- the shared state ------------------------------------------------------------------------
// Arrays that the program numbers from 1 keep element 0 unused, so AltMacros[3] is macro 3.
struct SharedState {
  // terminal and screen
  bool EchoOn = false;
  bool MessagesOn = false;
  bool PrintoutOn = false;
  bool CaptureActive = false;
  bool TransmitActive = false;
  std::string TransmitMode;  // "" text, "B" binary, "P" paced, "X" XMODEM
  std::string ReceiveMode;   // "X" for an XMODEM receive
  bool XoffSent = false;
  bool SplitScreenOn = false;
  bool Ibm3101On = false;
  // How received text is read, chosen on the command line for the whole run: as ANSI whatever
  // the line (--ansi), as the PC Jr's escape sequences whatever the line (--pcjr), or, with
  // neither, as ANSI while the port in use is a line that tells the remote it is an ANSI
  // terminal (the built-in modem) and as the PC Jr's sequences on any other.
  bool AnsiOn = false;
  bool PcJrOn = false;
  bool AutoZmodemOn = true;  // a ZMODEM start in received text starts a receive (--no-auto-zmodem)
  std::size_t ZmodemStartMatched = 0;   // bytes of a ZMODEM header at the end of the last chunk
  std::int64_t ZmodemOfferQuietUntil = 0;  // a receiver's ZRINIT opens no prompt before this time
  AnsiState Ansi;
  Ibm3101Terminal Ibm3101;  // the 3101 emulation's cursor and sequence
  bool HelpLineOn = true;
  int ForegroundColor = 7;
  int BackgroundColor = 0;
  int HighlightColor = 15;
  int BaseForeground = 7;
  int BaseBackground = 0;
  int SgrBright = 0;
  int SgrBlink = 0;
  bool EscCollecting = false;
  std::string EscSequence;
  int MarginWidth = 0;
  int TypedColumn = 0;
  int SavedRow = 1;
  int SavedCol = 1;
  std::string SplitLine;
  int SplitCol = 1;
  std::string PrintLineBuffer;
  bool MacroEditActive = false;
  bool MacroSelectPending = false;  // Alt-= was pressed; the macro's digit is awaited
  std::string MacroEditText;        // the macro being typed
  int MacroEditSlot = 0;            // 1-10
  std::array<std::string, 11> AltMacros;   // [1]..[10]; Alt-0 is 10
  std::array<std::string, 41> FnKeyTexts;  // [1]..[40]
  int ScanCode = 0;
  std::string InputLine;
  std::string InputAfterCursor;  // shown after the cursor while a line is edited; added at Enter
  int InputMaxLength = 0;
  std::string StatusText;

  // line, files and devices
  int StripPairCount = 0;
  std::array<char, 4> StripChar{};          // [1]..[3]
  std::array<std::string, 4> ReplaceText;   // [1]..[3]: one character or "" (delete)
  std::string CrSubstitute = "]";
  std::string LoggedDrive = "B:";
  std::string DefaultPacingOption;
  std::string ScreenDumpFile = "A:SCRNDUMP.QXD";
  int RedialDelay = 20;
  std::string ConnectPrompt = "CONNECT";
  std::string PrintPort = "LPT1:";
  std::string PrintInit;
  std::string ModemInit;
  std::string BaudRate = "300";
  std::string Parity = "N";
  std::string DataBits = "8";
  std::string StopBits = "1";
  std::string CommPort = "COM1:";
  std::string CommInit = ",CS,DS";
  std::string ComOpenString;
  int LineControlPort = 0x3FB;
  int LineStatusPort = 0x3FD;
  std::string LastNumber;
  std::string ModemDialCommand;
  std::string LongDistancePlus;
  std::string LongDistanceMinus;
  std::string ConnectTime = "--";
  std::string CaptureFileName;
  std::string TransmitFileName;

  // the default settings table and the default line settings
  std::array<std::string, kDefaultItemCount + 1> DefaultNames;   // [1]..[29]
  std::array<std::string, kDefaultItemCount + 1> DefaultValues;  // [1]..[29]
  std::string DefaultComOpenString;
  bool DefaultEcho = false;
  bool DefaultMessages = false;
  int DefaultStripCount = 0;
  std::array<char, 4> DefaultStripChar{};         // [1]..[3]
  std::array<std::string, 4> DefaultReplaceText;  // [1]..[3]
  std::string DefaultPacing;

  // the data files
  std::string DamagedFileNote;  // where a damaged data file was kept, for the screen that opened it

  // defaults editor
  bool ApplyPending = false;  // accepted values still wait for the port to be reopened with them

  // function-key directory
  int KeyPage = 0;

  // dialing directory
  int DirectoryPage = 0;  // page shown, 1-4; 0 until the directory is first opened
  int FirstEntry = 0;     // entries of the page shown
  int LastEntry = 0;
  bool UsePlusNumber = false;   // the last dial-prompt answer began with "+"
  bool UseMinusNumber = false;  // ... with "-"
  std::string LastDialedName;   // Name field of the entry dialed last, "" after a typed number
  std::string DirectoryRecordBuffer;  // the directory file's record buffer (128 bytes once used)
  // The line settings the port was last open with before an entry's were tried, so that an entry
  // the port refuses does not leave the program without a line.
  std::string LineBeforeDialOpenString, LineBeforeDialBaud, LineBeforeDialParity;
  std::string LineBeforeDialDataBits, LineBeforeDialStopBits;

  // the transfer prompt (kept for the whole run)
  std::string LastReceiveSpec;
  std::string LastTransmitSpec;
  std::string LastViewSpec;
  std::string CurrentSpec;  // the file name and option the prompt last left
  bool DefaultPacingOffered = false;
  std::string ViewFileName;
  std::string PaceText;   // what follows the P of a paced option
  float PaceValue = 0;    // its numeric value

  // the transmission in progress
  double TransmitLength = 0;     // the file's length in bytes
  double TransmitRecord = 0;     // the 128-byte record being sent, from 1
  double CharsPerMinute = 0;     // the baud rate times 6
  bool XoffFromRemote = false;   // the remote sent XOFF and no XON yet
  bool AbortFlag = false;        // an extended key ended a paced wait
  std::string AbortKey;          // that key
  std::string TransmitPending;   // records read but not yet written to the line
  int TransmitBatch = 1;         // records between two looks at the keyboard and the remote
  std::int64_t LastLook = 0;     // when the last look was (clock nanoseconds)
  double ProgressShown = -1;     // the progress figure on row 25, to skip rewriting it

  // capture buffers (owned by the receive machinery)
  std::array<std::string, 6> CaptureBuffers;  // [1]..[5]
  int CurrentBuffer = 1;
  bool FlushPending = false;
  bool LineQuiet = false;
  std::string CaptureChannelFile;  // the file open on the capture channel, "" when none
  CaptureBorrower CaptureChannelBorrower = CaptureBorrower::None;  // a screen's data file holds it

  // error handling
  bool ErrorTrapArmed = false;
  bool ErrorHandlerActive = false;
};

// Gives the fields their initial values, as the re-initialisation does: each field's one start
// value is the one written beside it above (a setting's is its built-in default, until the
// defaults load gives it the file's). The fields that a restart keeps (macros, function-key
// texts, transmission and split-screen state, the printer line, the margin count, the input line
// and its limit, the status text, the scan code) are left alone.
void ResetSharedState(SharedState& st);

}  // namespace zarnok
