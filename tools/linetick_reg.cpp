// linetick-reg: reads and changes Linetick's settings store from the command line.
#include <QLoggingCategory>
#include <iostream>
#include <string>
#include <vector>

#include "tools/reg_commands.h"

int main(int argc, char** argv) {
    // A failure is reported once, as the tool's own one line; QT_LOGGING_RULES can
    // still turn the store's warnings back on.
    QLoggingCategory::setFilterRules(QStringLiteral("linetick.registry.warning=false"));
    const std::vector<std::string> args(argv + 1, argv + argc);
    return lt::regtool::Run(args, std::cout, std::cerr);
}
