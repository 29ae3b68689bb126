// The host file objects behind Disk: text readers and writers and record files over POSIX
// descriptors. Each takes ownership of the descriptor it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/disk.h"

namespace zarnok {

// Reads at most `max_bytes` of the file: past them it reads as ended.
std::unique_ptr<TextReader> MakeFdTextReader(int fd, std::size_t max_bytes = SIZE_MAX);
// The descriptor is positioned where writing starts.
std::unique_ptr<TextWriter> MakeFdTextWriter(int fd);
// Moves the descriptor of a file opened read/write to where an append resumes: in front of
// the first byte 26 within the last 128 bytes (the file is cut there), else the end.
void PositionForAppend(int fd);
// `writable` false: the file could only be opened for reading; put() raises 70.
std::unique_ptr<RandomFile> MakeFdRandomFile(int fd, int record_length, bool writable);

}  // namespace zarnok
