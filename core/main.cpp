// zarnok: the entry point on the host.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/base/error_places.h"
#include "core/base/program.h"
#include "core/startup.h"
#include "platform/host/host_options.h"
#include "platform/host/host_platform.h"

int main(int argc, char** argv) {
  using namespace zarnok;
  const CommandLineResult cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (cl.action) {
    case CommandLineAction::Help:
    case CommandLineAction::Version:
      std::fputs(cl.message.c_str(), stdout);
      return 0;
    case CommandLineAction::Error:
      std::fprintf(stderr, "zarnok: %s\n", cl.message.c_str());
      return 2;
    case CommandLineAction::Run:
      break;
  }
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("zarnok: needs a terminal on standard input and standard output\n", stderr);
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  // A file that may grow no further is a full disk to the program, not the end of it.
  std::signal(SIGXFSZ, SIG_IGN);

  int code = 0;
  int ended_by = 0;  // the signal that asked the program to end
  std::string report;
  std::vector<std::string> notes;  // the reasons behind what the screen said, for after it is gone
  try {
    HostPlatform host(cl.options);
    try {
      Program program(host.platform());
      program.st.AnsiOn = cl.options.display == DisplayChoice::Ansi;
      program.st.PcJrOn = cl.options.display == DisplayChoice::PcJr;
      program.st.AutoZmodemOn = cl.options.autoZmodem;
      RunProgram(program);
    } catch (const ProgramExit& e) {
      code = e.code;
      ended_by = e.signal;
    } catch (const FatalError& f) {
      report = ErrorDescription(f.error.number()) + " (error " + std::to_string(f.error.number()) + " at line " +
               std::to_string(f.error.place()) + ")";
      if (!f.error.detail().empty()) report += ": " + f.error.detail();
      code = 1;
    }
    notes = host.exitNotes();
  } catch (const std::exception& e) {
    report = e.what();
    code = 1;
  }
  for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
  if (!report.empty()) {
    if (report.rfind("zarnok", 0) != 0) report = "zarnok: " + report;
    std::fprintf(stderr, "%s\n", report.c_str());
  }
  if (ended_by != 0) {
    // Everything is tidy (files closed, the terminal and the links given back): the signal now
    // ends the program as it would have, so whoever sent it sees it did.
    std::fflush(nullptr);
    std::signal(ended_by, SIG_DFL);
    std::raise(ended_by);
  }
  return code;
}
