#include "transfer/xmodem_block.h"

#include "core/base/shared_state.h"

namespace zarnok {

namespace {

std::uint8_t At(std::string_view bytes, std::size_t position) {  // positions count from 1
  return static_cast<std::uint8_t>(bytes[position - 1]);
}

std::uint8_t Complement(std::uint8_t number) { return static_cast<std::uint8_t>(number ^ 0xFF); }

bool IsLineEnd(char c) { return c == kCr || c == kLf; }

Answer AnswerOf(char c) {
  switch (c) {
    case kAck: return Answer::Ack;
    case kNak: return Answer::Nak;
    case kCan: return Answer::Can;
    default: return Answer::None;
  }
}

// What senders send to cancel: CAN first, then only CANs and backspaces (lrzsz sends ten of each).
bool IsCancel(std::string_view gathered) {
  if (gathered.empty() || gathered[0] != kCan) return false;
  return gathered.find_first_not_of("\x18\b") == std::string_view::npos;
}

// A block that lost its SOH: number, complement, data, checksum, and the number expected.
JudgedBlock JudgeWithoutSoh(std::string_view gathered, std::uint8_t expected) {
  const std::string_view data = gathered.substr(2, kXmodemData);
  if (At(gathered, 1) == expected && At(gathered, 2) == Complement(expected) &&
      XmodemChecksum(data) == At(gathered, 131)) {
    return {BlockVerdict::Good, data};
  }
  return {BlockVerdict::Short, {}};
}

JudgedBlock JudgeFullBlock(std::string_view gathered, std::uint8_t expected) {
  const std::uint8_t number = At(gathered, 2);
  const std::uint8_t complement = At(gathered, 3);
  const std::string_view data = gathered.substr(3, kXmodemData);
  const bool sums = XmodemChecksum(data) == At(gathered, 132);
  if ((At(gathered, 1) & number & complement) != 0) return {BlockVerdict::SohError, {}};
  const auto previous = static_cast<std::uint8_t>(expected - 1);
  if (number == previous && complement == Complement(previous) && sums) return {BlockVerdict::Duplicate, {}};
  if (number != expected) return {BlockVerdict::NumberError, {}};
  if (complement != Complement(expected)) return {BlockVerdict::ComplementError, {}};
  if (!sums) return {BlockVerdict::ChecksumError, {}};
  return {BlockVerdict::Good, data};
}

}  // namespace

std::uint8_t XmodemChecksum(std::string_view data) {
  unsigned sum = 0;
  for (const char c : data) sum += static_cast<std::uint8_t>(c);
  return static_cast<std::uint8_t>(sum);
}

std::string XmodemBlock(long number, std::string_view data) {
  const auto n = static_cast<std::uint8_t>(number & 0xFF);
  std::string block;
  block.reserve(kXmodemBlock);
  block.push_back(kSoh);
  block.push_back(static_cast<char>(n));
  block.push_back(static_cast<char>(Complement(n)));
  block.append(data.substr(0, kXmodemData));
  block.resize(3 + kXmodemData, '\0');
  block.push_back(static_cast<char>(XmodemChecksum(std::string_view(block).substr(3))));
  return block;
}

JudgedBlock JudgeBlock(std::string_view gathered, std::uint8_t expected) {
  if (gathered.size() > kXmodemBlock) return {BlockVerdict::Long, {}};
  if (gathered.size() == kXmodemBlock) return JudgeFullBlock(gathered, expected);
  if (gathered.size() == kXmodemBlock - 1) return JudgeWithoutSoh(gathered, expected);
  if (gathered.size() == 1 && gathered[0] == kEot) return {BlockVerdict::EndOfFile, {}};
  if (IsCancel(gathered)) return {BlockVerdict::Cancelled, {}};
  if (gathered.empty()) return {BlockVerdict::Empty, {}};
  return {BlockVerdict::Short, {}};
}

ScannedAnswer ScanAnswer(std::string_view bytes) {
  ScannedAnswer scan;
  scan.leadingLineEnd = !bytes.empty() && IsLineEnd(bytes[0]);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const Answer a = AnswerOf(bytes[i]);
    if (a == Answer::None) continue;
    scan.answer = a;
    scan.endsLine = i + 1 < bytes.size() && IsLineEnd(bytes[i + 1]);
    scan.nakAfter = bytes.find(kNak, i + 1) != std::string_view::npos;
    break;
  }
  return scan;
}

}  // namespace zarnok
