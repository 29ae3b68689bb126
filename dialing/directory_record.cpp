#include "dialing/directory_record.h"

#include <algorithm>
#include <cstdint>

namespace zarnok {

namespace {

constexpr int kNameAt = 0;
constexpr int kPhoneAt = 24;
constexpr int kPhoneLengthAt = 60;
constexpr int kBaudAt = 62;
constexpr int kParityAt = 66;
constexpr int kDataBitsAt = 67;
constexpr int kStopBitsAt = 68;
constexpr int kEchoAt = 69;
constexpr int kMessagesAt = 70;
constexpr int kStripCountAt = 71;
constexpr int kStripAt = 73;
constexpr int kPacingAt = 99;
constexpr int kPacingLengthAt = 102;
constexpr int kSpareAt = 104;

int ReadInt16(std::string_view bytes, int at) {
  const auto lo = static_cast<unsigned char>(bytes[static_cast<std::size_t>(at)]);
  const auto hi = static_cast<unsigned char>(bytes[static_cast<std::size_t>(at) + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

void WriteInt16(std::string& bytes, int at, int value) {
  const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  bytes[static_cast<std::size_t>(at)] = static_cast<char>(v & 0xFF);
  bytes[static_cast<std::size_t>(at) + 1] = static_cast<char>(v >> 8);
}

std::string Field(std::string_view bytes, int at, int width) {
  return std::string(bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(width)));
}

void Put(std::string& bytes, int at, std::string_view text, int width) {
  bytes.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(width), LeftJustified(text, width));
}

// A length outside 0..width is brought inside it, and the record remembers that it was.
int Clamped(int value, int width, bool& clamped) {
  if (value >= 0 && value <= width) return value;
  clamped = true;
  return std::clamp(value, 0, width);
}

}  // namespace

std::string LeftJustified(std::string_view text, int width) {
  std::string s(text.substr(0, static_cast<std::size_t>(width)));
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

std::string RightJustified(std::string_view text, int width) {
  const std::string_view kept = text.substr(0, static_cast<std::size_t>(width));
  return std::string(static_cast<std::size_t>(width) - kept.size(), ' ') + std::string(kept);
}

DirectoryRecord DirectoryRecord::Decode(std::string_view raw) {
  std::string bytes(raw.substr(0, kSize));
  bytes.resize(kSize, '\0');
  DirectoryRecord r;
  r.Name = Field(bytes, kNameAt, kNameWidth);
  r.Phone = Field(bytes, kPhoneAt, kPhoneWidth);
  r.PhoneLength = Clamped(ReadInt16(bytes, kPhoneLengthAt), kPhoneWidth, r.LengthsClamped);
  r.Baud = Field(bytes, kBaudAt, kBaudWidth);
  r.Parity = bytes[kParityAt];
  r.DataBits = bytes[kDataBitsAt];
  r.StopBits = bytes[kStopBitsAt];
  r.Echo = bytes[kEchoAt];
  r.Messages = bytes[kMessagesAt];
  r.StripCount = Clamped(ReadInt16(bytes, kStripCountAt), kMaxStripPairs, r.LengthsClamped);
  r.StripString = Field(bytes, kStripAt, kStripWidth);
  r.Pacing = Field(bytes, kPacingAt, kPacingWidth);
  r.PacingLength = Clamped(ReadInt16(bytes, kPacingLengthAt), kPacingWidth, r.LengthsClamped);
  r.Spare = Field(bytes, kSpareAt, kSpareWidth);
  return r;
}

std::string DirectoryRecord::Encode() const {
  std::string bytes(kSize, '\0');
  Put(bytes, kNameAt, Name, kNameWidth);
  Put(bytes, kPhoneAt, Phone, kPhoneWidth);
  WriteInt16(bytes, kPhoneLengthAt, PhoneLength);
  Put(bytes, kBaudAt, Baud, kBaudWidth);
  bytes[kParityAt] = Parity;
  bytes[kDataBitsAt] = DataBits;
  bytes[kStopBitsAt] = StopBits;
  bytes[kEchoAt] = Echo;
  bytes[kMessagesAt] = Messages;
  WriteInt16(bytes, kStripCountAt, StripCount);
  Put(bytes, kStripAt, StripString, kStripWidth);
  Put(bytes, kPacingAt, Pacing, kPacingWidth);
  WriteInt16(bytes, kPacingLengthAt, PacingLength);
  std::string spare = Spare.substr(0, kSpareWidth);
  spare.resize(kSpareWidth, '\0');
  bytes.replace(kSpareAt, kSpareWidth, spare);
  return bytes;
}

std::string DirectoryRecord::PhoneText() const {
  const std::size_t n = static_cast<std::size_t>(std::clamp(PhoneLength, 0, kPhoneWidth));
  return Phone.substr(Phone.size() - std::min(n, Phone.size()));
}

std::string DirectoryRecord::PacingText() const {
  return Pacing.substr(0, static_cast<std::size_t>(std::clamp(PacingLength, 0, kPacingWidth)));
}

std::string DirectoryRecord::StripCodeText(int k, bool replacement) const {
  const std::size_t at = static_cast<std::size_t>(8 * (k - 1) + (replacement ? 4 : 0));
  return at < StripString.size() ? StripString.substr(at, 3) : std::string();
}

void DirectoryRecord::SetName(std::string_view text) { Name = LeftJustified(text, kNameWidth); }

void DirectoryRecord::SetPhone(std::string_view text) {
  Phone = RightJustified(text, kPhoneWidth);
  PhoneLength = static_cast<int>(std::min<std::size_t>(text.size(), kPhoneWidth));
}

void DirectoryRecord::SetBaud(std::string_view text) { Baud = RightJustified(text, kBaudWidth); }

void DirectoryRecord::SetStripString(std::string_view text) { StripString = LeftJustified(text, kStripWidth); }

void DirectoryRecord::SetPacing(std::string_view text) {
  Pacing = LeftJustified(text, kPacingWidth);
  PacingLength = static_cast<int>(std::min<std::size_t>(text.size(), kPacingWidth));
}

DirectoryRecord BlankEntry() {
  DirectoryRecord r;
  r.SetName(std::string(DirectoryRecord::kNameWidth, '-'));
  r.SetPhone("- --- --- ----");
  r.SetBaud("300");
  r.Parity = 'N';
  r.DataBits = '8';
  r.StopBits = '1';
  r.Echo = 'N';
  r.Messages = 'N';
  r.StripCount = 0;
  r.SetStripString(std::string(DirectoryRecord::kStripWidth, '/'));
  r.Pacing = std::string(DirectoryRecord::kPacingWidth, ' ');
  r.PacingLength = 0;
  return r;
}

}  // namespace zarnok
