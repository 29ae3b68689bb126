#include "platform/modem/modem_commands.h"

#include <cctype>

namespace zarnok {

namespace {

using Kind = ModemCommand::Kind;

constexpr char kXon = 17;
constexpr char kXoff = 19;
// Numbers in command lines: registers and values go up to 255; more digits are an error.
constexpr int kMaxNumber = 255;

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool atEnd() {
    skipSpaces();
    return i_ >= s_.size();
  }
  char next() {
    skipSpaces();
    return i_ < s_.size() ? Upper(s_[i_++]) : '\0';
  }
  bool take(char c) {
    skipSpaces();
    if (i_ < s_.size() && Upper(s_[i_]) == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // A number of up to three digits, or `absent` when there is none; -1 when it is too big.
  int number(int absent) {
    skipSpaces();
    if (i_ >= s_.size() || !IsDigit(s_[i_])) return absent;
    int value = 0;
    while (i_ < s_.size() && IsDigit(s_[i_])) {
      value = value * 10 + (s_[i_++] - '0');
      if (value > kMaxNumber) return -1;
    }
    return value;
  }
  std::string_view rest() {
    const std::string_view r = s_.substr(i_);
    i_ = s_.size();
    return r;
  }

 private:
  void skipSpaces() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  std::string_view s_;
  std::size_t i_ = 0;
};

// The letter commands that take one number, and the largest number each takes.
struct NumberedCommand {
  char letter;
  Kind kind;
  int max;
};
constexpr NumberedCommand kNumbered[] = {
    {'E', Kind::Echo, 1},          {'H', Kind::Hangup, 1},        {'I', Kind::Identify, 0},
    {'L', Kind::SpeakerVolume, 3}, {'M', Kind::SpeakerMode, 3},   {'O', Kind::Online, 1},
    {'Q', Kind::Quiet, 1},         {'V', Kind::Verbose, 1},       {'X', Kind::ResultSet, 4},
    {'Z', Kind::Reset, 1},
};
constexpr NumberedCommand kAmpersand[] = {
    {'F', Kind::FactorySettings, 0}, {'C', Kind::CarrierMode, 1}, {'D', Kind::DtrMode, 3}};

template <std::size_t N>
const NumberedCommand* Find(const NumberedCommand (&table)[N], char letter) {
  for (const NumberedCommand& c : table) {
    if (c.letter == letter) return &c;
  }
  return nullptr;
}

bool TakeNumbered(Cursor& in, const NumberedCommand& c, std::vector<ModemCommand>* out) {
  const int n = in.number(0);
  if (n < 0 || n > c.max) return false;
  out->push_back({c.kind, n, 0, {}});
  return true;
}

// Sn=v, Sn? or Sn (n may be left out: the register selected last).
bool TakeRegister(Cursor& in, std::vector<ModemCommand>* out) {
  const int reg = in.number(-2);
  if (reg == -1) return false;
  if (in.take('=')) {
    const int value = in.number(0);
    if (value < 0) return false;
    out->push_back({Kind::SetRegister, reg, value, {}});
  } else if (in.take('?')) {
    out->push_back({Kind::QueryRegister, reg, 0, {}});
  } else {
    if (reg < 0) return false;
    out->push_back({Kind::SelectRegister, reg, 0, {}});
  }
  return true;
}

std::string DialString(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') ++i;
  if (i < rest.size() && (Upper(rest[i]) == 'T' || Upper(rest[i]) == 'P')) ++i;  // tone or pulse
  while (i < rest.size() && rest[i] == ' ') ++i;
  return std::string(rest.substr(i));
}

}  // namespace

ParsedCommandLine ParseAtCommandLine(std::string_view body) {
  ParsedCommandLine r;
  Cursor in(body);
  while (!in.atEnd()) {
    const char c = in.next();
    if (c == 'D') {  // the dial string is the rest of the line
      r.commands.push_back({Kind::Dial, 0, 0, DialString(in.rest())});
      break;
    }
    bool ok = false;
    if (c == 'S') {
      ok = TakeRegister(in, &r.commands);
    } else if (c == '&') {
      const NumberedCommand* amp = Find(kAmpersand, in.next());
      ok = amp != nullptr && TakeNumbered(in, *amp, &r.commands);
    } else if (const NumberedCommand* cmd = Find(kNumbered, c)) {
      ok = TakeNumbered(in, *cmd, &r.commands);
    }
    if (!ok) return {};
  }
  r.ok = true;
  return r;
}

ParsedCommandLine ParsePcjrCommand(std::string_view body) {
  Cursor in(body);
  ParsedCommandLine r;
  switch (in.next()) {
    case 'D': r.commands.push_back({Kind::Dial, 0, 0, std::string(in.rest())}); break;
    case 'H': r.commands.push_back({Kind::Hangup, 0, 0, {}}); break;
    case 'F': {
      const int bits = in.number(-1);
      if (bits != 3 && bits != 4) return {};
      r.commands.push_back({Kind::PcjrFormat, bits, 0, {}});
      break;
    }
    case 'T':
      if (in.number(-1) != 0) return {};
      r.commands.push_back({Kind::PcjrTone, 0, 0, {}});
      break;
    default: return {};
  }
  if (!in.atEnd()) return {};
  r.ok = true;
  return r;
}

bool IsCallCommand(const ModemCommand& cmd) {
  return cmd.kind == Kind::PcjrFormat || cmd.kind == Kind::PcjrTone;
}

// As ParsePcjrCommand reads them: spaces, F or T, spaces, a number (3 or 4 for F, 0 for T, any
// zeros before it), spaces.
bool CouldBeCallCommand(std::string_view body) {
  std::size_t i = 0;
  const auto skip_spaces = [&] {
    while (i < body.size() && body[i] == ' ') ++i;
  };
  skip_spaces();
  if (i == body.size()) return true;
  const char letter = Upper(body[i++]);
  if (letter != 'F' && letter != 'T') return false;
  skip_spaces();
  int value = 0;
  for (; i < body.size() && IsDigit(body[i]); ++i) {
    value = value * 10 + (body[i] - '0');
    if (value > 4) return false;
  }
  skip_spaces();
  if (i < body.size()) return false;
  return value == 0 || (letter == 'F' && (value == 3 || value == 4));
}

void CommandLineReader::reset() {
  stage_ = Stage::Idle;
  line_.clear();
  too_long_ = false;
}

CommandLineReader::Event CommandLineReader::feed(char c, char terminator, char backspace, std::string* echo) {
  if (c == kXon || c == kXoff) return Event::None;
  const bool in_line = stage_ == Stage::AtLine || stage_ == Stage::PcjrLine;
  if (c == kPcjrIntroducer && !in_line) {
    stage_ = Stage::PcjrLine;
    line_.clear();
    too_long_ = false;
    return Event::None;
  }
  if (in_line && c == backspace) {
    if (!line_.empty()) {
      line_.pop_back();
      echo->append({backspace, ' ', backspace});
    }
    return Event::None;
  }
  echo->push_back(c);
  if (in_line) {
    if (c == terminator) {
      const Event e = stage_ == Stage::AtLine ? Event::AtLine : Event::PcjrLine;
      stage_ = Stage::Idle;
      if (too_long_) line_.clear();
      return e;
    }
    if (line_.size() < kMaxLine) {
      line_.push_back(c);
    } else {
      too_long_ = true;
    }
    return Event::None;
  }
  const char up = Upper(c);
  if (stage_ == Stage::SawA && up == 'T') {
    stage_ = Stage::AtLine;
    line_.clear();
    too_long_ = false;
  } else if (stage_ == Stage::SawA && c == '/') {
    stage_ = Stage::Idle;
    return Event::Repeat;
  } else {
    stage_ = up == 'A' ? Stage::SawA : Stage::Idle;
  }
  return Event::None;
}

}  // namespace zarnok
