// What a received file is called on our disk. The name comes from the sender, so it is made
// safe before it touches the disk, and a file that is there already is never overwritten
// unasked: a shorter one that begins like the offered file is resumed, anything else leaves
// room for the new file under a free name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zarnok {

inline constexpr std::size_t kMaxReceivedName = 255;

// The offered name made safe: its last path component only ("/" and "\" both separate), every
// control character and every character a file name cannot hold here (":*?\"<>|") replaced by
// "_", at most 255 bytes (cut at a character boundary). A name that is empty, "." or ".." after
// that becomes "UNNAMED".
std::string SafeReceivedName(std::string_view offered);

// `name` if `taken` says it is free, else the first free of NAME.1, NAME.2, ... (cut so that
// it stays within 255 bytes). nullopt when none of the first 9999 is free.
std::optional<std::string> FreeName(std::string_view name, const std::function<bool(const std::string&)>& taken);

// The file a receive of the file `name` (XMODEM and its variants, named by our user) goes into
// until it has come whole: NAME.part, cut to stay within 255 bytes.
std::string PartFileName(const std::string& name);

// What to do with an offered file whose name is taken by a file `local` bytes long.
struct ExistingFilePlan {
  enum class Kind {
    Create,       // no such file: it is created
    Resume,       // the file is continued at `offset` (it is empty, or known to be a prefix)
    CheckPrefix,  // the sender is to say whether our `offset` bytes begin its file
    FreeName,     // the new file gets a free name
  };
  Kind kind = Kind::Create;
  std::uint64_t offset = 0;
};
// `local` is nullopt when no file has the name; `offered` when the sender gave no length;
// `can_check` when the protocol can ask the sender about a prefix (ZMODEM's file CRC).
ExistingFilePlan PlanForExisting(std::optional<std::uint64_t> local, std::optional<std::uint64_t> offered,
                                 bool can_check);

}  // namespace zarnok
