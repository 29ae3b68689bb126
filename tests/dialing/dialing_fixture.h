// The program in its terminal loop with a dialing directory on the simulated disk.
#pragma once

#include <map>
#include <string>

#include "core/base/capture_channel.h"
#include "dialing/directory_record.h"
#include "support/program_test.h"

namespace zarnok::testing {

// An entry as the editor would store it.
struct EntryFields {
  std::string name;
  std::string phone;
  std::string baud = "300";
  char parity = 'N';
  char data_bits = '8';
  char stop_bits = '1';
  char echo = 'N';
  char messages = 'N';
  int strip_count = 0;
  std::string strip = "";  // filled with "/" to 26 characters
  std::string pacing = "";
};

inline DirectoryRecord MakeEntry(const EntryFields& s) {
  DirectoryRecord r = BlankEntry();
  r.SetName(s.name);
  r.SetPhone(s.phone);
  r.SetBaud(s.baud);
  r.Parity = s.parity;
  r.DataBits = s.data_bits;
  r.StopBits = s.stop_bits;
  r.Echo = s.echo;
  r.Messages = s.messages;
  r.StripCount = s.strip_count;
  std::string strip = s.strip;
  strip.resize(DirectoryRecord::kStripWidth, '/');
  r.SetStripString(strip);
  r.SetPacing(s.pacing);
  return r;
}

class DialingTest : public ProgramTest {
 protected:
  void SetUp() override { BootToCleanScreen(); }

  // A marked directory file: blank entries but for those given, and the three dialing strings.
  void WriteDirectory(const std::map<int, DirectoryRecord>& entries, const std::string& modem = "\x0E" "D ",
                      const std::string& plus = "", const std::string& minus = "") {
    DirectoryRecord marker;
    marker.SetName("INITIALIII");
    std::string file = marker.Encode();
    for (const std::string& s : {modem, plus, minus}) {
      DirectoryRecord r;
      r.SetPhone(s);
      file += r.Encode();
    }
    for (int n = 1; n <= 60; ++n) {
      const auto it = entries.find(n);
      file += (it == entries.end() ? BlankEntry() : it->second).Encode();
    }
    WriteDiskFile("qorvid.dir", file);
  }
  // Record n (from 1) of the directory file on disk.
  std::string FileRecord(int n) { return ReadDiskFile("qorvid.dir").substr(static_cast<size_t>(n - 1) * 128, 128); }
  DirectoryRecord FileEntry(int n) { return DirectoryRecord::Decode(FileRecord(n + 4)); }

  // Alt-D, and the answer at the dial prompt.
  void OpenDirectoryScreen() {
    Press("Alt-D");
    ASSERT_EQ(Row(21).substr(0, 13), "Dial entry #:") << Screen();
  }
  void Answer(const std::string& text) { Type(text + "\r"); }
  void Answers(std::initializer_list<const char*> answers) {
    for (const char* a : answers) Answer(a);
  }

  // A capture running into `file`, as after Alt-R; Captured() writes what it holds and closes it.
  void StartCapture(const std::string& file) {
    OpenCaptureFile(program(), file);
    st().CaptureFileName = file;
    st().CaptureActive = true;
  }
  std::string Captured() {
    WriteCaptureBuffers(program());
    sim.platform().channels.close(kCaptureChannel);
    return ReadDiskFile(st().CaptureFileName);
  }

  bool DirectoryFileOpen() { return sim.platform().channels.name(kCaptureChannel) == "qorvid.dir"; }
  // The open strings the line was opened with, in order.
  std::vector<std::string> Opens() {
    std::vector<std::string> opens;
    for (const auto& e : sim.com1().events())
      if (e.kind == SimLineEvent::Kind::Open) opens.push_back(e.data);
    return opens;
  }
  // The writes to the line, each as one piece.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (const auto& e : sim.com1().events())
      if (e.kind == SimLineEvent::Kind::Write) writes.push_back(e.data);
    return writes;
  }
};

}  // namespace zarnok::testing
