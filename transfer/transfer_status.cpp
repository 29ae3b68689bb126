/*
 * Builds the texts a transfer shows, without touching the screen or keeping state. The status row
 * puts its figures together first and gives the file name what room is left. Speeds and times are
 * worked out in one place each, so the row and the line at a file's end agree in form.
 */
#include "transfer/transfer_status.h"

namespace zarnok {

namespace {

constexpr std::size_t kRowWidth = 78;

// Bytes a second over `elapsed`; 0 before there is anything to measure.
std::uint64_t Speed(std::uint64_t bytes, Nanos elapsed) {
  if (elapsed <= 0) return 0;
  // Multiplied as a double, so a large byte count times the nanoseconds of a second cannot
  // overflow an integer; the fraction is dropped.
  return static_cast<std::uint64_t>(static_cast<double>(bytes) * kNanosPerSecond / static_cast<double>(elapsed));
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string DurationText(Nanos span) {
  // Rounds to the nearest second, so 59.5 seconds gives 60 and shows as 1:00; a negative span
  // counts as 0.
  const long long s = span <= 0 ? 0 : static_cast<long long>((span + kNanosPerSecond / 2) / kNanosPerSecond);
  const long long h = s / 3600, m = (s / 60) % 60, sec = s % 60;
  const auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  if (h > 0) return std::to_string(h) + ":" + two(m) + ":" + two(sec);
  return std::to_string(m) + ":" + two(sec);
}

std::string TransferStatusText(std::string_view protocol, std::string_view name, std::uint64_t bytes,
                               std::optional<std::uint64_t> total, std::uint64_t start, Nanos elapsed) {
  std::string tail = "  " + std::to_string(bytes);
  if (total) {
    tail += "/" + std::to_string(*total);
    // An empty file counts as complete, which also avoids dividing by zero. The figure is rounded
    // down, so 999 of 1000 bytes shows 99%, and it stops at 100 if more arrives than was
    // announced.
    const std::uint64_t percent = *total == 0 ? 100 : std::min<std::uint64_t>(100, bytes * 100 / *total);
    tail += "  " + std::to_string(percent) + "%";
  }
  // Only bytes moved in this transfer count: a file resumed at 100000 and now at 150000 after 5
  // seconds runs at 10000 cps, and with a total of 200000 has 0:05 left.
  const std::uint64_t cps = Speed(bytes > start ? bytes - start : 0, elapsed);
  if (cps > 0) {
    tail += "  " + std::to_string(cps) + " cps";
    if (total && *total > bytes) tail += "  " + DurationText(static_cast<Nanos>((*total - bytes) * kNanosPerSecond / cps)) + " left";
  }
  std::string head = " " + std::string(protocol) + "  ";
  std::string file(name);
  const std::size_t room = kRowWidth > head.size() + tail.size() ? kRowWidth - head.size() - tail.size() : 0;
  if (file.size() > room) {
    // Three places go to the dots and the end gets the odd character: with room for 40, a longer
    // name keeps its first 18 and last 19.
    const std::size_t keep = room > 3 ? room - 3 : 0;
    file = file.substr(0, keep / 2) + "..." + file.substr(file.size() - (keep - keep / 2));
  }
  return (head + file + tail).substr(0, kRowWidth);
}

std::string FileEndLine(bool received, const FileResult& r) {
  switch (r.kind) {
    case FileResult::Kind::Done:
      // The size is the whole file, but the speed uses the bytes sent over the line, so a resumed
      // file does not look faster than it was.
      return std::string(received ? "===RECEIVED " : "===SENT ") + r.name + "  " + std::to_string(r.size) + " bytes  " +
             DurationText(r.elapsed) + "  " + std::to_string(Speed(r.bytes, r.elapsed)) + " cps===";
    case FileResult::Kind::Skipped: return "***SKIPPED " + (r.name.empty() ? std::string("a file") : r.name) + ": " + r.reason;
    case FileResult::Kind::Failed:
      return "***FAILED " + r.name + " after " + std::to_string(r.size) + " bytes: " + r.reason;
  }
  return {};
}

std::vector<std::string> BatchEndLines(std::string_view protocol, bool received, const TransferOutcome& outcome) {
  std::size_t done = 0, skipped = 0, failed = 0;
  for (const FileResult& f : outcome.files) {
    if (f.kind == FileResult::Kind::Done) ++done;
    if (f.kind == FileResult::Kind::Skipped) ++skipped;
    if (f.kind == FileResult::Kind::Failed) ++failed;
  }
  std::vector<std::string> lines;
  switch (outcome.kind) {
    case TransferOutcome::Kind::Completed: break;
    case TransferOutcome::Kind::CancelledByUser:
      // The local user is the receiver when receiving and the transmitter when sending; a cancel
      // by the remote names the opposite side.
      lines.push_back(received ? "***Cancelled by Receiver" : "***Cancelled by Transmitter");
      break;
    case TransferOutcome::Kind::CancelledByRemote:
      lines.push_back(received ? "***Cancelled by Transmitter" : "***Cancelled by Receiver");
      break;
    case TransferOutcome::Kind::Failed: lines.push_back("***" + std::string(protocol) + " gave up: " + outcome.reason); break;
  }
  // Added however the transfer ended, with zero skips and failures left out, as in ===ZMODEM: 1
  // FILE RECEIVED, 2 SKIPPED===.
  std::string count = "===" + std::string(protocol) + ": " + Plural(done, "FILE", "FILES") + (received ? " RECEIVED" : " SENT");
  if (skipped > 0) count += ", " + std::to_string(skipped) + " SKIPPED";
  if (failed > 0) count += ", " + std::to_string(failed) + " FAILED";
  lines.push_back(count + "===");
  return lines;
}

}  // namespace zarnok
