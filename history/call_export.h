#pragma once
// The call history as text for other programs: CSV (RFC 4180) and one JSON object per
// row, with ISO 8601 times and a full stop in every number, whatever the locale.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/call_history.h"

namespace lt::history {

// The local time with its offset, as in "2026-12-21T10:00:00+00:00".
std::string IsoTime(std::int64_t utc, int offset);
// At most 15 significant digits, as the meter shows numbers, with a full stop.
std::string PlainNumber(double value);

// A field as RFC 4180 writes it: in double quotes, its own doubled, when it holds a
// comma, a double quote or a line end.
std::string CsvField(std::string_view text);
// The header row, and a row per call; each ends with CR LF. Where a column means nothing
// for a row (the rate of a clearing), the field is empty.
std::string CsvHeader();
std::string CsvRow(const Call& call);

// One JSON object on one line, without a line end; the same names as the CSV header,
// null where a column means nothing for the row.
std::string JsonObject(const Call& call);

}  // namespace lt::history
