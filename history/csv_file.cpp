// The CSV file of calls, through a file saved aside and renamed into place.
#include "history/csv_file.h"

#include <QSaveFile>
#include <string>

#include "history/call_export.h"

namespace lt::history {

bool WriteCsvFile(const QString& path, const std::vector<Call>& calls, QString* why) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *why = file.errorString();
        return false;
    }
    std::string text = CsvHeader();
    for (const Call& c : calls) text += CsvRow(c);
    // Qt 6.4's commit does not see a failure of the buffer's last flush (a full disk) and
    // would put a short file in place: the flush is checked here first.
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush()) {
        *why = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

}  // namespace lt::history
