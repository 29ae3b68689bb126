// One 128-byte record of the dialing-directory file "qorvid.dir": the layout, reading it back
// from any bytes, and writing it.
//
//   offset width field
//        0    24 Name            text, left-justified, space-padded
//       24    36 Phone           text, right-justified, space-padded on the left
//       60     2 Phone length    16-bit little-endian: characters of Phone, from its right end
//       62     4 Baud            speed text, right-justified (" 300", "1200")
//       66     1 Parity          "N", "E", "O", ...
//       67     1 Data bits       "7", "8"
//       68     1 Stop bits       "1", "2"
//       69     1 Echo            "Y" = on
//       70     1 Messages        "Y" = on
//       71     2 Strip count     16-bit: pairs of the strip string in force (0-3)
//       73    26 Strip string    "065/000/010/013/" and "/" padding
//       99     3 Pacing          text, left-justified
//      102     2 Pacing length   16-bit: characters of Pacing that are the value (0 = none)
//      104    24 (spare)         kept as read; zero in records this program makes
//
// Record 1 holds the marker in its Name, records 2-4 the modem dialing command and the two
// long-distance numbers in Phone, records 5-64 the entries 1-60.
#pragma once

#include <string>
#include <string_view>

namespace zarnok {

// A record made fresh has every text field blank (spaces), the integers 0 and the spare bytes zero.
struct DirectoryRecord {
  static constexpr int kSize = 128;
  static constexpr int kNameWidth = 24;
  static constexpr int kPhoneWidth = 36;
  static constexpr int kBaudWidth = 4;
  static constexpr int kStripWidth = 26;
  static constexpr int kPacingWidth = 3;
  static constexpr int kSpareWidth = 24;
  static constexpr int kMaxStripPairs = 3;

  // Every text field always holds exactly its width.
  std::string Name = std::string(kNameWidth, ' ');
  std::string Phone = std::string(kPhoneWidth, ' ');
  int PhoneLength = 0;  // 0-36
  std::string Baud = std::string(kBaudWidth, ' ');
  char Parity = ' ';
  char DataBits = ' ';
  char StopBits = ' ';
  char Echo = ' ';
  char Messages = ' ';
  int StripCount = 0;  // 0-3
  std::string StripString = std::string(kStripWidth, ' ');
  std::string Pacing = std::string(kPacingWidth, ' ');
  int PacingLength = 0;  // 0-3
  std::string Spare = std::string(kSpareWidth, '\0');
  // Reading found a length outside its field (negative, or longer than the field) and clamped it.
  bool LengthsClamped = false;

  // Reads a record from any bytes: missing bytes count as zero, extra bytes are ignored, and the
  // three lengths are clamped to their fields.
  static DirectoryRecord Decode(std::string_view bytes);
  // The 128 bytes of the record.
  std::string Encode() const;

  // The rightmost PhoneLength characters of Phone (in records 2-4: the dialing string).
  std::string PhoneText() const;
  // The leftmost PacingLength characters of Pacing.
  std::string PacingText() const;
  // The three characters of the strip code (`replacement` false) or replacement code of pair k
  // (1-3) of the strip string.
  std::string StripCodeText(int k, bool replacement) const;

  // Storing texts: cut to the field (leftmost characters kept) and justified with spaces.
  void SetName(std::string_view text);
  void SetPhone(std::string_view text);  // right-justified; PhoneLength = the stored length
  void SetBaud(std::string_view text);   // right-justified
  void SetStripString(std::string_view text);
  void SetPacing(std::string_view text);  // left-justified; PacingLength = the stored length
};

// Text fitted to a field of `width`: cut to its leftmost characters, padded with spaces after it
// (left-justified) or before it (right-justified).
std::string LeftJustified(std::string_view text, int width);
std::string RightJustified(std::string_view text, int width);

// The content of a cleared entry: hyphens for the name, "- --- --- ----" for the phone,
// 300,N,8,1, echo and messages off, no strip pairs, no pacing.
DirectoryRecord BlankEntry();

}  // namespace zarnok
