#include "platform/modem/modem_settings.h"

#include <iterator>

namespace zarnok {

namespace {

struct ResultWords {
  ModemResult result;
  const char* word;
  int code;
  int from_set;  // the lowest X that reports it (below: NO CARRIER)
};

constexpr ResultWords kResults[] = {
    {ModemResult::Ok, "OK", 0, 0},
    {ModemResult::Connect, "CONNECT", 1, 0},
    {ModemResult::Ring, "RING", 2, 0},
    {ModemResult::NoCarrier, "NO CARRIER", 3, 0},
    {ModemResult::Error, "ERROR", 4, 0},
    {ModemResult::NoDialtone, "NO DIALTONE", 6, 2},
    {ModemResult::Busy, "BUSY", 7, 3},
    {ModemResult::NoAnswer, "NO ANSWER", 8, 1},
};

// The numeric codes of CONNECT at each speed (1: CONNECT alone, as at 300 baud).
int ConnectCode(long speed) {
  switch (speed) {
    case 1200: return 5;
    case 2400: return 10;
    case 4800: return 11;
    case 9600: return 12;
    case 19200: return 16;
    case 38400: return 17;
    case 57600: return 18;
    case 115200: return 19;
    default: return 1;
  }
}

const ResultWords& Words(ModemResult r) {
  for (const ResultWords& w : kResults) {
    if (w.result == r) return w;
  }
  return kResults[0];
}

}  // namespace

void ModemSettings::reset() {
  echo = true;
  verbose = true;
  quiet = false;
  result_set = 4;
  speaker_volume = 1;
  speaker_mode = 1;
  carrier_mode = 1;
  dtr_mode = 2;
  s.fill(0);
  // The Hayes defaults: rings to answer, ring count, escape, CR, LF, BS, dial-tone wait,
  // connection wait, comma pause, carrier detect and loss times, tone spacing, guard time.
  constexpr int kDefaults[] = {0, 0, '+', '\r', '\n', 8, 2, 30, 2, 6, 14, 95, 50};
  for (int i = 0; i < static_cast<int>(std::size(kDefaults)); ++i) s[static_cast<std::size_t>(i)] = kDefaults[i];
  selected_register = 0;
}

std::string ResultText(ModemResult result, long speed, const ModemSettings& settings) {
  if (settings.quiet) return {};
  const ResultWords* w = &Words(result);
  if (settings.result_set < w->from_set) w = &Words(ModemResult::NoCarrier);
  const bool with_speed = w->result == ModemResult::Connect && settings.result_set >= 1;
  const std::string cr(1, settings.terminator());
  if (!settings.verbose) {
    return std::to_string(with_speed ? ConnectCode(speed) : w->code) + cr;
  }
  std::string word = w->word;
  if (with_speed) word += " " + std::to_string(speed);
  const std::string crlf = cr + settings.lineFeed();
  return crlf + word + crlf;
}

std::string InfoText(std::string_view text, const ModemSettings& settings) {
  const std::string crlf = {settings.terminator(), settings.lineFeed()};
  if (!settings.verbose) return std::string(text) + crlf;
  return crlf + std::string(text) + crlf;
}

}  // namespace zarnok
