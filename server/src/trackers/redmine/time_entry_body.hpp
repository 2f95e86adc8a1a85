#pragma once
// The JSON body Redmine takes to create or rewrite a time entry.
#include <string>

#include "domain/issue_tracker.hpp"

namespace orvella::trackers::redmine {

// Redmine keeps at most this many characters of a comment and refuses longer ones.
inline constexpr std::size_t kMaxCommentChars = 1024;

std::string timeEntryBody(const domain::TrackerTimeEntry& entry);

// text cut to at most maxChars characters (code points of its UTF-8), never inside a character.
std::string shortenUtf8(const std::string& text, std::size_t maxChars);

}  // namespace orvella::trackers::redmine
