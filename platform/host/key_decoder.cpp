#include "platform/host/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/keyboard.h"
#include "platform/text_screen.h"

namespace zarnok {

namespace {

constexpr char kEsc = '\x1b';

// One step of decoding: `used` bytes make up `key` ("" = dropped). used == 0: more bytes needed.
struct Step {
  std::size_t used = 0;
  std::string key;
};

Step NeedMore() { return {}; }
Step Take(std::size_t used, std::string key = {}) { return {used, std::move(key)}; }

std::uint8_t Byte(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// --- key texts ----------------------------------------------------------------------------------

std::string AltKey(char c) {
  static constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kFirst[] = {16, 30, 44};
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int r = 0; r < 3; ++r) {
    const std::size_t at = kRows[r].find(c);
    if (at != std::string_view::npos) return ExtendedKey(kFirst[r] + static_cast<int>(at));
  }
  if (c >= '1' && c <= '9') return ExtendedKey(120 + (c - '1'));
  if (c == '0') return ExtendedKey(129);
  if (c == '=') return ExtendedKey(131);
  return {};
}

// xterm modifier parameter: 1 none, 2 Shift, 3 Alt, 5 Ctrl.
std::string FunctionKey(int n, int mod) {
  if (n < 1 || n > 10) return {};
  switch (mod) {
    case 1: return ExtendedKey(58 + n);
    case 2: return ExtendedKey(83 + n);
    case 5: return ExtendedKey(93 + n);
    case 3: return ExtendedKey(103 + n);
    default: return {};
  }
}

// Cursor and editing keys: the plain scan code and the one with Ctrl (0: none).
std::string EditingKey(int plain, int with_ctrl, int mod) {
  if (mod == 1) return ExtendedKey(plain);
  if (mod == 5 && with_ctrl != 0) return ExtendedKey(with_ctrl);
  return {};
}

std::string CursorKey(char final_byte, int mod) {
  switch (final_byte) {
    case 'A': return EditingKey(72, 0, mod);
    case 'B': return EditingKey(80, 0, mod);
    case 'C': return EditingKey(77, 116, mod);
    case 'D': return EditingKey(75, 115, mod);
    case 'H': return EditingKey(71, 119, mod);
    case 'F': return EditingKey(79, 117, mod);
    default: return {};
  }
}

std::string TildeKey(int code, int mod) {
  if (code >= 11 && code <= 15) return FunctionKey(code - 10, mod);
  if (code >= 17 && code <= 21) return FunctionKey(code - 11, mod);
  switch (code) {
    case 1:
    case 7: return EditingKey(71, 119, mod);
    case 4:
    case 8: return EditingKey(79, 117, mod);
    case 2: return EditingKey(82, 0, mod);
    case 3: return EditingKey(83, 0, mod);
    case 5: return EditingKey(73, 132, mod);
    case 6: return EditingKey(81, 118, mod);
    default: return {};
  }
}

// Parameters "a;b" of a sequence; false when they are not plain numbers or more than two.
bool ParseParams(std::string_view text, int* first, int* second) {
  std::array<int, 2> v{-1, -1};
  std::size_t count = 0;
  int value = -1;
  for (char c : text) {
    if (c == ';') {
      if (count == 1) return false;
      v[count++] = value;
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 9999);
    } else {
      return false;
    }
  }
  v[count] = value;
  *first = v[0] < 0 ? 1 : v[0];
  *second = v[1] < 0 ? 1 : v[1];
  return true;
}

std::string CsiKey(std::string_view params, std::string_view intermediates, char final_byte) {
  int p1 = 1, mod = 1;
  if (!intermediates.empty() || !ParseParams(params, &p1, &mod)) return {};
  if (final_byte == '~') return TildeKey(p1, mod);
  if (final_byte >= 'P' && final_byte <= 'S') return FunctionKey(final_byte - 'P' + 1, mod);
  if (final_byte == 'Z') return (params.empty() ? ExtendedKey(15) : std::string());
  if (p1 != 1) return {};
  return CursorKey(final_byte, mod);
}

std::string Ss3Key(std::string_view params, char final_byte) {
  int p1 = 1, mod = 1;
  if (!ParseParams(params, &p1, &mod)) return {};
  if (params.find(';') == std::string_view::npos) mod = p1;  // "ESC O 2 P" form
  if (final_byte >= 'P' && final_byte <= 'S') return FunctionKey(final_byte - 'P' + 1, mod);
  if (mod != 1) return {};
  if (final_byte == 'M') return "\r";
  if (final_byte == 'X') return "=";
  if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    return std::string(1, kKeypad[final_byte - 'j']);
  }
  return CursorKey(final_byte, 1);
}

// --- UTF-8 --------------------------------------------------------------------------------------

std::uint8_t UnicodeToCp437(char32_t u) {
  struct Entry {
    char32_t u;
    std::uint8_t code;
  };
  static const std::vector<Entry> table = [] {
    std::vector<Entry> t;
    for (int c = 128; c < 255; ++c) t.push_back({Cp437ToUnicode(static_cast<std::uint8_t>(c)), static_cast<std::uint8_t>(c)});
    t.push_back({U'\u00A0', 255});
    t.push_back({U'\u03B2', 225});  // beta, for the sharp s
    t.push_back({U'\u03BC', 230});  // mu, for the micro sign
    std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) { return a.u < b.u; });
    return t;
  }();
  auto it = std::lower_bound(table.begin(), table.end(), u, [](const Entry& e, char32_t v) { return e.u < v; });
  return (it != table.end() && it->u == u) ? it->code : 0;
}

std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A UTF-8 character at the start of `s` (s[0] >= 0x80). A byte that does not begin a valid
// character passes as a single character.
Step DecodeUtf8(std::string_view s, bool expired) {
  const std::uint8_t lead = Byte(s, 0);
  const std::size_t len = Utf8Length(lead);
  const Step raw = Take(1, std::string(1, static_cast<char>(lead)));
  if (len == 0) return raw;
  char32_t u = lead & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if (k >= s.size()) return expired ? raw : NeedMore();
    const std::uint8_t b = Byte(s, k);
    if ((b & 0xC0) != 0x80) return raw;
    if (k == 1) {
      const bool bad = (lead == 0xE0 && b < 0xA0) || (lead == 0xED && b >= 0xA0) ||
                       (lead == 0xF0 && b < 0x90) || (lead == 0xF4 && b >= 0x90);
      if (bad) return raw;
    }
    u = (u << 6) | (b & 0x3F);
  }
  const std::uint8_t code = UnicodeToCp437(u);
  return Take(len, code != 0 ? std::string(1, static_cast<char>(code)) : std::string());
}

// --- escape sequences ---------------------------------------------------------------------------

bool IsParamByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// ESC [ ... final. The Linux console's ESC [ [ A..E are F1-F5.
Step DecodeCsi(std::string_view s, bool expired) {
  if (s.size() < 3) return expired ? Take(s.size()) : NeedMore();
  if (s[2] == '[') {
    if (s.size() < 4) return expired ? Take(3) : NeedMore();
    const char f = s[3];
    return Take(4, (f >= 'A' && f <= 'E') ? FunctionKey(f - 'A' + 1, 1) : std::string());
  }
  std::size_t i = 2;
  while (i < s.size() && IsParamByte(Byte(s, i))) ++i;
  const std::size_t params_end = i;
  while (i < s.size() && IsIntermediateByte(Byte(s, i))) ++i;
  if (i >= s.size()) {
    if (expired || s.size() >= KeyDecoder::kMaxSequence) return Take(s.size());
    return NeedMore();
  }
  if (!IsFinalByte(Byte(s, i))) return Take(i);  // malformed: drop it, decode the byte after
  return Take(i + 1, CsiKey(s.substr(2, params_end - 2), s.substr(params_end, i - params_end), s[i]));
}

// ESC O [digits] final; ESC O alone is Alt-O.
Step DecodeSs3(std::string_view s, bool expired) {
  if (s.size() < 3) return expired ? Take(2, AltKey('O')) : NeedMore();
  std::size_t i = 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i >= s.size()) {
    if (expired || s.size() >= KeyDecoder::kMaxSequence) return Take(s.size());
    return NeedMore();
  }
  if (!IsFinalByte(Byte(s, i))) return i == 2 ? Take(2, AltKey('O')) : Take(i);
  return Take(i + 1, Ss3Key(s.substr(2, i - 2), s[i]));
}

Step DecodeEscape(std::string_view s, bool expired) {
  if (s.size() < 2) return expired ? Take(1, std::string(1, kEsc)) : NeedMore();
  const std::uint8_t c = Byte(s, 1);
  if (c == '[') return DecodeCsi(s, expired);
  if (c == 'O') return DecodeSs3(s, expired);
  if (c == kEsc) return Take(1, std::string(1, kEsc));  // the first ESC stood alone
  if (c >= 0x80) {
    // Alt with a character outside ASCII: no such PC key; drop the character with it.
    const Step ch = DecodeUtf8(s.substr(1), expired);
    return ch.used == 0 ? NeedMore() : Take(1 + ch.used);
  }
  return Take(2, AltKey(static_cast<char>(c)));
}

std::string PlainKey(std::uint8_t b) {
  switch (b) {
    case 0: return ExtendedKey(3);
    case 127: return "\b";
    default: return std::string(1, static_cast<char>(b));
  }
}

Step DecodeOne(std::string_view s, bool expired) {
  const std::uint8_t b = Byte(s, 0);
  if (b == static_cast<std::uint8_t>(kEsc)) return DecodeEscape(s, expired);
  if (b >= 0x80) return DecodeUtf8(s, expired);
  return Take(1, PlainKey(b));
}

}  // namespace

void KeyDecoder::decode(bool expired) {
  std::size_t at = 0;
  while (at < pending_.size()) {
    Step step = DecodeOne(std::string_view(pending_).substr(at), expired);
    if (step.used == 0) break;
    at += step.used;
    if (!step.key.empty()) keys_.push_back(std::move(step.key));
  }
  pending_.erase(0, at);
}

void KeyDecoder::expire(Nanos now) {
  if (!pending_.empty() && now >= deadline()) decode(true);
}

void KeyDecoder::feed(std::string_view bytes, Nanos now) {
  if (bytes.empty()) return;
  expire(now);
  pending_.append(bytes);
  last_input_ = now;
  decode(false);
}

bool KeyDecoder::hasKey(Nanos now) {
  expire(now);
  return !keys_.empty();
}

bool KeyDecoder::next(std::string* key, Nanos now) {
  if (!hasKey(now)) return false;
  *key = std::move(keys_.front());
  keys_.pop_front();
  return true;
}

}  // namespace zarnok
