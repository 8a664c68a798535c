// Dates in their two text forms: the display date DD.MM.YYYY that users type
// and read, and the storage date YYYY-MM-DD kept in the database.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace fakturi {

// The message of every date the user typed that cannot be read.
inline constexpr std::string_view DATE_FORMAT_MESSAGE = "Датумот внесете го во формат ДД.ММ.ГГГГ.";

// A storage or display date as a display date, zero-padded (2025-3-5 -> 05.03.2025).
// Any other text, also one with white space around it, is returned unchanged. Never throws.
std::string date_to_display(std::string_view text);

// A display or storage date, white space at both ends ignored, as a storage date.
// Throws InvalidInput carrying DATE_FORMAT_MESSAGE when the text is neither
// form or names a day that does not exist.
std::string date_to_storage(std::string_view text);

// The local wall-clock time now, to the second, read from the system's clock.
// Throws std::system_error when the system cannot tell the local time.
std::chrono::local_seconds local_now();

// Today's local date as a storage date, the date of local_now;
// today_display and current_year derive from it.
std::string today_storage();

// Today's local date as a display date.
std::string today_display();

// The year of today's local date.
int current_year();

}  // namespace fakturi
