// The text of a bus description before its fields mean anything: read from a
// regular file of bounded size and parsed as JSON of bounded depth without
// repeated keys, every problem a DescriptionError with a short message.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace trelsim {

// Longest description read, and deepest nesting of objects and arrays.
constexpr std::size_t kMaxDescriptionBytes = 16u << 20;
constexpr std::size_t kMaxDescriptionDepth = 8;

// `text` cut to a few dozen characters, unprintable ones shown as '?'.
std::string Excerpt(const std::string &text);

// A message about `source`: "SOURCE: WHAT", or WHAT alone for an empty source.
std::string SourceMessage(const std::string &source, const std::string &what);

std::string ReadDescriptionFile(const std::string &path);

// `source` names the text in messages.
nlohmann::json ParseDescriptionJson(const std::string &text, const std::string &source);

}  // namespace trelsim
