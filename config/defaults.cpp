#include "config/defaults.h"

#include <algorithm>
#include <cmath>

#include "core/base/console_text.h"
#include "core/base/damaged_files.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"

namespace zarnok {

const std::array<BuiltInDefault, kDefaultItemCount + 1> kBuiltInDefaults = {{
    {"", ""},
    {"Baud rate", "300"},
    {"Parity", "N"},
    {"Data bits", "8"},
    {"Stop bits", "1"},
    {"Echo", "N"},
    {"Messages", "N"},
    {"Strip #1", "0"},
    {"Replace #1", "0"},
    {"Strip #2", "0"},
    {"Replace #2", "0"},
    {"Strip #3", "0"},
    {"Replace #3", "0"},
    {"Pacing p=", ""},
    {"Logged drive", "B:"},
    {"Margin width", "0"},
    {"Screendump file", "A:SCRNDUMP.QXD"},
    {"Redial delay", "20"},
    {"Connect prompt", "CONNECT"},
    {"Line 25 help", "Y"},
    {"Foreground", "7"},
    {"Background", "0"},
    {"High inten.", "15"},
    {"Print port", "LPT1:"},
    {"Print init.", ""},
    {"Print width", "80"},
    {"Comm. port", "COM1:"},
    {"Comm. init.", ",CS,DS"},
    {"Modem init.", ""},
    {"C/R subst.", "]"},
}};

namespace {

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// A colour item: out of its range it falls back to the built-in colour.
int ColorValue(const std::string& value, int highest, int item) {
  const double v = std::round(NumericValue(value));
  if (v < 0 || v > highest) return WholeNumber(kBuiltInDefaults[item].value);
  return static_cast<int>(v);
}

// A character-code item (strip or replace): a value outside 0-255 becomes "0".
int CodeValue(std::string& value) {
  const double v = NumericValue(value);
  if (v < 0 || v > 255) value = "0";
  int code = WholeNumber(value);
  if (code > 255) code = 255;
  if (code < 0) code = 0;
  return code;
}

// A double quote cannot be stored between the file's quotes: it is written as an apostrophe.
std::string Storable(std::string value) {
  std::replace(value.begin(), value.end(), '"', '\'');
  return value;
}

// The table in the file's layout on `channel` (whatever it held is closed first), closed again.
void WriteTable(Program& p, int channel) {
  auto& ch = p.pf.channels;
  auto& st = p.st;
  for (int i = 1; i <= kDefaultItemCount; ++i) {
    st.DefaultNames[i] = Storable(st.DefaultNames[i]);
    st.DefaultValues[i] = Storable(st.DefaultValues[i]);
  }
  ch.close(channel);
  ch.openDataOutput(channel, DefaultsFileName);
  ch.writeItems(channel, {std::string(FileMarker)});
  for (int i = 1; i <= kDefaultItemCount; ++i) ch.writeItems(channel, {st.DefaultNames[i], st.DefaultValues[i]});
  ch.writeItems(channel, {std::string(FileMarker)});
  ch.close(channel);
}

}  // namespace

void LoadDefaults(Program& p) {
  auto& ch = p.pf.channels;
  auto& st = p.st;
  {
    PlaceScope place(Place::LoadDefaultsOpen);
    ch.openDataInput(kSerialChannel, DefaultsFileName, kDefaultsFileMaxBytes);
  }
  auto marker_ok = [&] {
    PlaceScope place(Place::LoadDefaultsMarker);
    // A file that ends before its marker is as damaged as one with a wrong marker.
    return !ch.eof(kSerialChannel) && ch.inputItem(kSerialChannel) == FileMarker;
  };
  if (!marker_ok()) {
    ReinitialiseDefaultsFile(p);
    return;
  }
  {
    PlaceScope place(Place::LoadDefaultsPairs);
    for (int i = 1; i <= kDefaultItemCount; ++i) {
      st.DefaultNames[i] = ch.inputItem(kSerialChannel);
      st.DefaultValues[i] = ch.inputItem(kSerialChannel);
    }
  }
  if (!marker_ok()) {
    ReinitialiseDefaultsFile(p);
    return;
  }
  ApplyDefaults(p);
}

void ReinitialiseDefaultsFile(Program& p) {
  Beep(p);
  EndOpenLine(p);
  PrintLine(p, "*** Re-initializing Default File ***");
  {
    PlaceScope place(Place::DefaultsReinitialise);
    p.pf.channels.close(kSerialChannel);
    // The settings in it are not thrown away: the user may want them back.
    KeepDamagedFile(p, DefaultsFileName);
  }
  ShowDamagedFileNote(p);
  RebuildDefaults(p);
}

void RebuildDefaults(Program& p) {
  for (int i = 1; i <= kDefaultItemCount; ++i) {
    p.st.DefaultNames[i] = std::string(kBuiltInDefaults[i].label);
    p.st.DefaultValues[i] = std::string(kBuiltInDefaults[i].value);
  }
  {
    // Start-up's own place: a disk that cannot take the file is told apart from the editor's save.
    PlaceScope place(Place::RebuildDefaultsFile);
    WriteTable(p, kSerialChannel);
  }
  ApplyDefaults(p);
}

void WriteDefaultsFile(Program& p, int channel) {
  {
    PlaceScope place(Place::WriteDefaultsFile);
    WriteTable(p, channel);
  }
  ApplyDefaults(p);
}

void ApplyDefaults(Program& p) {
  auto& st = p.st;
  auto& v = st.DefaultValues;
  PlaceScope place(Place::ApplyDefaults);
  // 1. The line format.
  st.BaudRate = v[1];
  st.Parity = v[2];
  st.DataBits = v[3];
  st.StopBits = v[4];
  // 2. Echo and messages: "Y" is on; anything else is off and becomes "N".
  auto yes_no = [](std::string& value) {
    value = Upper(value);
    if (value == "Y") return true;
    value = "N";
    return false;
  };
  st.DefaultEcho = yes_no(v[5]);
  st.DefaultMessages = yes_no(v[6]);
  // 3. Strip characters.
  st.DefaultStripCount = 0;
  for (int k = 1; k <= 3; ++k) {
    std::string& s = v[5 + 2 * k];
    const int code = CodeValue(s);
    st.DefaultStripChar[k] = static_cast<char>(code);
    if (code != 0) {
      ++st.DefaultStripCount;
    } else {
      s = "0";
    }
  }
  // 4. Their replacements; 0 means the character is removed.
  for (int k = 1; k <= 3; ++k) {
    std::string& r = v[6 + 2 * k];
    const int code = CodeValue(r);
    st.DefaultReplaceText[k] = std::string(1, static_cast<char>(code));
    if (code == 0) {
      st.DefaultReplaceText[k].clear();
      r = "0";
    }
  }
  // 5. Pacing.
  st.DefaultPacing = v[13].empty() ? "" : "=P" + v[13];
  // 6. The logged drive: its first character and a colon.
  v[14] = (v[14].empty() ? "" : v[14].substr(0, 1)) + ":";
  st.LoggedDrive = v[14];
  // 7. Numbers and texts.
  st.MarginWidth = WholeNumber(v[15]);
  st.ScreenDumpFile = v[16];
  st.RedialDelay = WholeNumber(v[17]);
  st.ConnectPrompt = v[18];
  // 8. The help line: only "N" turns it off.
  v[19] = Upper(v[19]);
  st.HelpLineOn = v[19] != "N";
  // 9. Colours.
  st.ForegroundColor = ColorValue(v[20], 31, 20);
  st.BackgroundColor = ColorValue(v[21], 7, 21);
  st.HighlightColor = ColorValue(v[22], 31, 22);
  // 10. The printer.
  st.PrintPort = v[23];
  st.PrintInit = v[24];
  CallWithErrorTrap(p, [&] {
    PlaceScope width(Place::ApplyDefaultsPrinterWidth);
    p.pf.channels.setPrinterWidth(st.PrintPort, WholeNumber(v[25]));
  });
  // 11. The connect prompt is kept in capitals in the table.
  v[18] = Upper(v[18]);
  // 12. The serial port and its registers.
  st.CommPort = v[26];
  if (st.CommPort == "COM1:") {
    st.LineStatusPort = 0x3FD;
    st.LineControlPort = 0x3FB;
  } else {
    st.LineStatusPort = 0x2FD;
    st.LineControlPort = 0x2FB;
  }
  // 13. The open string, the modem and the C/R substitute.
  st.CommInit = v[27];
  st.DefaultComOpenString = BuildComOpenString(st.CommPort, st.BaudRate, st.Parity, st.DataBits, st.StopBits, st.CommInit);
  st.ModemInit = v[28];
  st.CrSubstitute = v[29].substr(0, std::min<size_t>(1, v[29].size()));
  // 14.
  ApplyDefaultLineSettings(p);
}

}  // namespace zarnok
