// What a batch sender says about a file before its data: the name, the length, the time of its
// last change (and the rest, which this program neither needs nor sends). ZMODEM puts it in
// the data of its ZFILE frame and YMODEM in block 0, in the same form:
//
//   the name, NUL, then optional fields separated by single spaces: the length (decimal), the
//   modification time (octal seconds since 1970 UTC; 0 is unknown), the mode (octal), a serial
//   number, the files and bytes still to come; then NUL.
//
// An empty name (YMODEM's block 0 of NULs) ends the batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarnok {

struct FileOffer {
  std::string name;  // as sent, a path perhaps
  std::optional<std::uint64_t> length;
  std::optional<std::int64_t> modified;  // seconds since 1970 UTC
};

struct ParsedOffer {
  enum class Kind {
    File,        // `offer` holds what was sent
    EndOfBatch,  // an empty name
    Invalid,     // a name without its NUL
  };
  Kind kind = Kind::Invalid;
  FileOffer offer;
};

// Reads the file information from a ZFILE subpacket or YMODEM block 0. Fields that are not
// numbers, or too large to be a length or a time, are taken as not sent.
ParsedOffer ParseFileInfo(std::string_view data);

// The information for a file, as this program sends it: name, length, time, mode 0 (none),
// serial 0, files left (this one included) and bytes left.
std::string FileInfo(std::string_view name, std::uint64_t length, std::optional<std::int64_t> modified,
                     std::uint32_t files_left, std::uint64_t bytes_left);

}  // namespace zarnok
