// What the scanner looks for in the callers log's lines, and where the hour and date stand.
#pragma once

#include <cstddef>
#include <string_view>

namespace korven::analysis {

inline constexpr std::string_view kHeaderMarker = ">>> This callers log was started at ";
inline constexpr std::string_view kOnMarker = " on ";
inline constexpr std::string_view kCallerMarker = "CALLER #";
inline constexpr std::string_view kCalledAtMarker = " called at ";
inline constexpr std::string_view kUsingNodeMarker = " using Node ";
inline constexpr std::string_view kLocalLogonMarker = " LOCAL LOG ON";

// Counted from the leading space of " called at ".
inline constexpr std::size_t kHourOffset = 11;
inline constexpr std::size_t kHourLength = 2;
inline constexpr std::size_t kDateOffset = 23;
inline constexpr std::size_t kDateLength = 8;

}  // namespace korven::analysis
