// A protocol transfer on the screen: row 25 while a file goes (redrawn at most four times a
// second), a line at the end of each file, the notes of the engine, the lines at the end of
// the batch; Alt-R and Alt-T stop it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/program.h"
#include "transfer/transfer_engine.h"

namespace zarnok {

class TransferScreen final : public TransferReport {
 public:
  TransferScreen(Program& p, Protocol protocol, bool receiving);

  void fileBegins(std::string_view name, std::optional<std::uint64_t> total, std::uint64_t start) override;
  void progress(std::uint64_t bytes) override;
  void fileEnds(const FileResult& result) override;
  void note(std::string_view text) override;
  bool cancelRequested() override;
  // The lines at the end of the batch; row 25 as it was before.
  void finish(const TransferOutcome& outcome);

 private:
  void draw();

  Program& p_;
  Protocol protocol_;
  bool receiving_;
  std::string name_;
  std::optional<std::uint64_t> total_;
  std::uint64_t start_ = 0;
  std::uint64_t bytes_ = 0;
  Nanos began_ = 0;
  Nanos drawn_ = 0;
  bool shown_ = false;  // row 25 shows the transfer
};

}  // namespace zarnok
