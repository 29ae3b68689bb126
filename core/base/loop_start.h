// Where the terminal loop goes on when a command or a transfer hands control back to it.
#pragma once

#include <string>
#include <utility>

namespace zarnok {

// Where the loop is entered.
enum class LoopEntry {
  Top,          // the normal return point of every command
  MarginStep,   // with a ready key text (function keys, macros, cursor codes): counted, echoed, sent
  ReceiveStep,  // to process what is waiting on the line
  CommandKey,   // with an extended key that work outside the loop took and leaves to the loop
};

struct LoopStart {
  LoopEntry entry = LoopEntry::Top;
  std::string keyText;
};

inline LoopStart BackToLoopTop() { return {}; }
inline LoopStart SendFromLoop(std::string key_text) { return {LoopEntry::MarginStep, std::move(key_text)}; }
inline LoopStart ReceiveFromLoop() { return {LoopEntry::ReceiveStep, {}}; }
// The loop dispatches the key as if it had just been typed.
inline LoopStart DispatchFromLoop(std::string key_text) { return {LoopEntry::CommandKey, std::move(key_text)}; }

}  // namespace zarnok
