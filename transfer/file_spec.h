// The pieces of a file name and option typed at the transfer prompt: the logged drive, the file
// name, the option after "=" and what it asks for, and the pattern of a file list.
#pragma once

#include <string>
#include <string_view>

namespace zarnok {

// The four operations that start at the prompt.
enum class TransferOp { Receive, Transmit, View, Delete };

// The specification with `drive` in front when it holds no ":" anywhere.
std::string WithLoggedDrive(std::string_view spec, std::string_view drive);

// A specification split at its first "=": the file name before it, the option after it.
struct SpecParts {
  std::string name;
  std::string option;
  bool hasOption = false;
};
SpecParts SplitSpecOption(std::string_view spec);

// What an (upper-cased) option asks of an operation. Only "B", the protocols ("X" XMODEM, "Z"
// ZMODEM, "Y" YMODEM, "G" YMODEM-G, "C" XMODEM-CRC, "K" XMODEM-1K) and options starting with
// "P" do anything; the tests are made in that order, so "B" and the protocols never count as
// paced.
struct OptionEffect {
  bool setsTransmitMode = false;
  std::string transmitMode;  // "B", "P" or a protocol letter when setsTransmitMode
  std::string receiveMode;   // a protocol letter for a protocol receive
  std::string paceText;      // paced: what follows the P
  float paceValue = 0;       // paced: the number at the start of paceText, 0 if none
};
OptionEffect InterpretOption(std::string_view option, TransferOp op);

// True for a protocol letter ("X", "Z", "Y", "G", "C", "K").
bool IsProtocolMode(std::string_view mode);
// True for the protocols that send the names with the files ("Z", "Y", "G"): their receive
// takes a drive, their send a name or a pattern for a batch.
bool IsBatchMode(std::string_view mode);

// The pattern a specification that starts with "?" lists: "?" alone is every file of the
// logged drive; otherwise the rest (one leading space dropped) with the logged drive in front
// when it holds no ":", and "*.*" after a bare drive.
std::string FileListPattern(std::string_view spec, std::string_view drive);

}  // namespace zarnok
