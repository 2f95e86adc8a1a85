#pragma once
// Server-sent event blocks of the timer stream: only whether a block is a ping or a change notice matters.
#include <string>

namespace orvella::host {

// Removes every complete block from the front of `buffer` (a block ends with "\n\n" or "\r\n\r\n") and
// answers whether any of them was a change notice, that is anything but an "event: ping" block.
// Incomplete data stays in the buffer.
bool takeEventBlocks(std::string& buffer);

}  // namespace orvella::host
