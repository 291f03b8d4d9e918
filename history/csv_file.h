#pragma once
// A CSV file of calls, written whole or not at all.
#include <QString>
#include <vector>

#include "platform/call_history.h"

namespace lt::history {

// Writes the header row and a row per call to the file at path, replacing it only once
// every byte is on disk: a failed write leaves what was there before. On failure, why
// says what went wrong, in the system's words.
bool WriteCsvFile(const QString& path, const std::vector<Call>& calls, QString* why);

}  // namespace lt::history
