#include "platform/host/wav_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/host/square_wave.h"

namespace zarnok {

namespace {

constexpr std::size_t kHeaderBytes = 44;
// The RIFF sizes are 32 bits wide.
constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);
constexpr std::size_t kBlock = 4096;  // samples rendered at a time

void Put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool WriteAll(int fd, const void* data, std::size_t size, off_t offset) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

WavOutput::WavOutput(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error("--sound wav:" + path + ": " + std::strerror(errno));
  writeHeader();
  if (!problem_.empty()) throw std::runtime_error("--sound wav:" + path + ": " + problem_);
}

WavOutput::~WavOutput() {
  if (fd_ >= 0) ::close(fd_);
}

void WavOutput::fail(const std::string& what) {
  if (problem_.empty()) problem_ = what + ": " + std::strerror(errno);
}

void WavOutput::writeHeader() {
  std::array<std::uint8_t, kHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], static_cast<std::uint32_t>(kHeaderBytes - 8 + data_bytes_));
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(&h[16], 16);  // the format chunk's size
  Put16(&h[20], 1);   // PCM
  Put16(&h[22], 1);   // mono
  Put32(&h[24], kSampleRate);
  Put32(&h[28], kSampleRate * 2);  // bytes a second
  Put16(&h[32], 2);                // bytes a sample
  Put16(&h[34], 16);               // bits a sample
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], data_bytes_);
  if (!WriteAll(fd_, h.data(), h.size(), 0)) fail("writing " + path_);
}

void WavOutput::append(double hz, std::int64_t first, std::int64_t count) {
  if (!problem_.empty() || count <= 0) return;
  count = std::min<std::int64_t>(count, static_cast<std::int64_t>((kMostDataBytes - data_bytes_) / 2));
  std::array<std::int16_t, kBlock> block;
  std::array<std::uint8_t, 2 * kBlock> bytes;
  for (std::int64_t done = 0; done < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count - done, kBlock));
    RenderSquareWave(hz, first + done, block.data(), n);
    for (std::size_t i = 0; i < n; ++i) Put16(&bytes[2 * i], static_cast<std::uint16_t>(block[i]));  // little-endian
    if (!WriteAll(fd_, bytes.data(), 2 * n, static_cast<off_t>(kHeaderBytes + data_bytes_))) {
      fail("writing " + path_);
      return;
    }
    data_bytes_ += static_cast<std::uint32_t>(2 * n);
    done += static_cast<std::int64_t>(n);
  }
  writeHeader();
}

void WavOutput::play(const SoundEvent& event) {
  // The program's own pauses (while it waits for a key, between its alarms) are not sound: the
  // file keeps only what was played, a tune's rests included.
  if (event.kind == SoundEvent::Kind::Pause) return;
  if (event.kind != SoundEvent::Kind::Beep) {
    beep_end_ = -1;
    append(event.kind == SoundEvent::Kind::Tone ? event.hz : 0, 0, SamplesIn(event.length));
    return;
  }
  if (beep_end_ >= 0 && event.start < beep_end_) {
    // The beep sounding now goes on until this one ends.
    if (event.end() <= beep_end_) return;
    beep_end_ = event.end();
    const std::int64_t more = SamplesIn(beep_end_ - beep_start_) - beep_samples_;
    append(event.hz, beep_samples_, more);
    beep_samples_ += more;
    return;
  }
  beep_start_ = event.start;
  beep_end_ = event.end();
  beep_samples_ = SamplesIn(event.length);
  append(event.hz, 0, beep_samples_);
}

}  // namespace zarnok
