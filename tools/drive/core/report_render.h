// The setup report as a user reads it (a few plain lines headed by the
// verdict) and as one JSON object for machines.
#pragma once

#include "causes.h"

#include <ostream>

namespace drive::report {

// Said beside a report whose values hold bytes that are not UTF-8.
extern const char *const not_utf8_note;

// "confirmed", "not confirmed" or "not built".
std::string verdict(const Facts &facts, const Told &told);

// A window larger than the screen lies partly beyond it: the user does not
// see all of the confirmation screen, whatever the verdict.
Strings screen_warnings(const Facts &facts, const Told &told);
// The start folder longer than the capture keys of the raylib in use save into.
Strings capture_warnings(const Facts &facts);

void print(std::ostream &out, const Facts &facts, const Told &told, const Strings &warnings);
// ESCAPED_BYTES: some value held bytes that are not UTF-8.
std::string json_text(const Facts &facts, const Told &told, const Strings &warnings, bool &escaped_bytes);

}  // namespace drive::report
