#include "config/comm_parameters.h"

#include <cctype>

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/line_input.h"
#include "core/base/status_line.h"

namespace zarnok {

namespace {

std::string Code3(unsigned char code) {
  std::string s = std::to_string(code);
  return std::string(3 - std::min<size_t>(3, s.size()), ' ') + s;
}

}  // namespace

void ShowPresentParameters(Program& p) {
  auto& st = p.st;
  SetReverseColors(p);
  Print(p, st.ComOpenString.size() > 5 ? std::string_view(st.ComOpenString).substr(5, 10) : std::string_view());
  SetNormalColors(p);
  PrintLine(p);
  PrintLine(p);
  std::string line = "Echo-";
  line += st.EchoOn ? "Y" : "N";
  line += " Mesg-";
  line += st.MessagesOn ? "Y" : "N";
  line += " Strip-";
  line += st.StripPairCount == 0 ? std::string("N") : std::to_string(st.StripPairCount);
  line += " Pace-";
  line += st.DefaultPacingOption.empty() ? std::string("N") : st.DefaultPacingOption;
  PrintLine(p, line);
  for (int k = 1; k <= st.StripPairCount && k <= 3; ++k) {
    const std::string replace =
        st.ReplaceText[k].empty() ? std::string("000") : Code3(static_cast<unsigned char>(st.ReplaceText[k][0]));
    PrintLine(p, "Strip #" + std::to_string(k) + " - /" + Code3(static_cast<unsigned char>(st.StripChar[k])) + "/" +
                     replace + "/");
  }
  PrintLine(p);
}

void CommParametersMenu(Program& p) {
  Beep(p);
  p.pf.screen.clear();
  PrintLine(p);
  PrintLine(p, "===COMMUNICATIONS PARAMETERS===");
  CommParametersMenuContinue(p);
}

void CommParametersMenuContinue(Program& p) {
  auto& st = p.st;
  PlaceScope place(Place::CommParameters);
  PrintLine(p);
  Print(p, "Present parameters: ");
  ShowPresentParameters(p);
  PrintLine(p, "Options:");
  PrintLine(p, "   1 -  300,E,7,1  (text)      2 -  300,N,8,1  (binary)");
  PrintLine(p, "   3 - 1200,E,7,1  (text)      4 - 1200,N,8,1  (binary)");
  PrintLine(p, std::string(15, ' ') + "F - reset params to defaults");
  PrintLine(p, std::string(15, ' ') + "X - exit to terminal");
  Print(p, "Choose: ");
  for (;;) {
    WaitKeyIntoInputLine(p);
    UppercaseInput(p);
    const std::string& key = st.InputLine;
    if (key == "X") {
      PrintLine(p, key);
      PrintLine(p);
      PrintLine(p, "(Present parameters still in effect)");
      break;
    }
    if (key == "F") {
      PrintLine(p, key);
      ApplyDefaultLineSettings(p);
      PrintLine(p);
      Print(p, "Parameters reset to:");
      ShowPresentParameters(p);
      break;
    }
    const int choice = (!key.empty() && std::isdigit(static_cast<unsigned char>(key[0]))) ? key[0] - '0' : 0;
    if (choice < 1 || choice > 4) {
      Beep(p);
      continue;
    }
    PrintLine(p, NumberText(choice));
    static constexpr const char* kChoices[4][4] = {
        {"300", "E", "7", "1"}, {"300", "N", "8", "1"}, {"1200", "E", "7", "1"}, {"1200", "N", "8", "1"}};
    st.BaudRate = kChoices[choice - 1][0];
    st.Parity = kChoices[choice - 1][1];
    st.DataBits = kChoices[choice - 1][2];
    st.StopBits = kChoices[choice - 1][3];
    p.pf.screen.setCursorVisible(true);
    st.ComOpenString = BuildComOpenString(st);
    {
      PlaceScope reopen(Place::ReopenSerialPort);
      ReopenSerialPort(p);
    }
    PrintLine(p);
    Print(p, "New parameters are: ");
    ShowPresentParameters(p);
    break;
  }
  PrintLine(p, kProceedMessage);
  RefreshLine25(p);
}

}  // namespace zarnok
