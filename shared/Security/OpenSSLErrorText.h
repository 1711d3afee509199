#pragma once
// Texts of the crypto library's error queue for failure messages. Each call
// takes the oldest error waiting in this thread's queue and removes it.

#include <cstddef>
#include <string>

namespace sslerror {

// The reason text of the oldest queued error; whenNone when the queue is
// empty or the error has no reason text.
std::string nextReason(const char* whenNone = "n/a");

// The full error string (ERR_error_string_n) of the oldest queued error, cut
// to maxLength characters; empty when the queue is empty.
std::string nextFullText(std::size_t maxLength);

} // namespace sslerror
