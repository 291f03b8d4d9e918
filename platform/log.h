#pragma once
// Logging categories. Debug and info are off unless QT_LOGGING_RULES turns them on,
// e.g. QT_LOGGING_RULES="linetick.*=true". Never log a password.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRegistry)  // linetick.registry
Q_DECLARE_LOGGING_CATEGORY(lcDialup)    // linetick.dialup
Q_DECLARE_LOGGING_CATEGORY(lcShell)     // linetick.shell
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // linetick.ui (message boxes, windows)
Q_DECLARE_LOGGING_CATEGORY(lcMeter)     // linetick.meter
Q_DECLARE_LOGGING_CATEGORY(lcDialogs)   // linetick.dialogs
