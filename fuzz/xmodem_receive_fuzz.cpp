// The XMODEM receive taking any bytes at all from the line, in pieces with time passing between
// them (up to some seconds, so silences and timeouts happen), and now and then a cancel key.
// It always ends, and every record it wrote is a block that arrived whole: the number, its
// complement, the 128 data bytes and their checksum, one after the other in what was sent. The
// records are in the file of the name when the receive ended well, else in NAME.part.
//
// Input: pieces of [pause][length][bytes]; a pause byte of 255 presses Alt-R instead.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/base/program.h"
#include "platform/sim/sim_platform.h"
#include "transfer/capture.h"
#include "transfer/received_names.h"
#include "transfer/xmodem.h"

namespace {

using namespace zarnok;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// True when `sent` holds record `n` as a block after its SOH: number, complement, data, sum.
bool ArrivedAsBlock(std::string_view sent, long n, std::string_view record) {
  const auto number = static_cast<char>(n & 0xFF);
  const auto complement = static_cast<char>(0xFF - (n & 0xFF));
  unsigned sum = 0;
  for (const char c : record) sum += static_cast<std::uint8_t>(c);
  std::string block;
  block += number;
  block += complement;
  block += record;
  block += static_cast<char>(sum & 0xFF);
  return sent.find(block) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  SimPlatform sim;
  std::string sent;  // everything the line carried to the program, in order
  Nanos at = 0;
  for (std::size_t i = 0; i + 1 < input.size();) {
    const auto pause = static_cast<std::uint8_t>(input[i]);
    const auto length = static_cast<std::uint8_t>(input[i + 1]);
    i += 2;
    at += static_cast<Nanos>(pause % 255) * 20'000'000;  // up to about five seconds
    if (pause == 255) {
      sim.press("Alt-R", at);
      continue;
    }
    const std::string_view piece = input.substr(i, length);
    i += piece.size();
    sim.com1().send(piece, at);
    sent += piece;
  }
  Program program(sim.platform());
  bool ended = false;
  sim.start([&](Platform& pf) {
    auto& st = program.st;
    st.ErrorTrapArmed = true;
    pf.channels.openSerial(kSerialChannel, "COM1:9600,N,8,1");
    st.CaptureFileName = "IN.BIN";
    st.LastReceiveSpec = "B:IN.BIN=X";
    st.ReceiveMode = "X";
    OpenCaptureFile(program, PartFileName(st.CaptureFileName));
    StartOfReceive(program);
    ended = true;
  });
  sim.runUntilIdle(Nanos(3600) * kNanosPerSecond);
  Check(ended);
  Check(!program.st.CaptureActive && program.st.ReceiveMode.empty());

  // The file came whole under its name, or its blocks so far are in IN.BIN.part (never both).
  const bool whole = std::filesystem::exists(sim.diskFolder() / "IN.BIN");
  Check(!(whole && std::filesystem::exists(sim.diskFolder() / "IN.BIN.part")));
  const std::string file = ReadFile(sim.diskFolder() / (whole ? "IN.BIN" : "IN.BIN.part"));
  Check(file.size() % 128 == 0);
  for (std::size_t at_record = 0; at_record < file.size(); at_record += 128) {
    const long n = static_cast<long>(at_record / 128) + 1;
    Check(ArrivedAsBlock(sent, n, std::string_view(file).substr(at_record, 128)));
  }
  return 0;
}
