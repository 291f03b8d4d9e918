/*
 * Defines the logging categories shared across the program, each letting warnings and worse
 * through unless logging rules change that.
 */
#include "platform/log.h"

Q_LOGGING_CATEGORY(lcRegistry, "linetick.registry", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDialup, "linetick.dialup", QtWarningMsg)
Q_LOGGING_CATEGORY(lcShell, "linetick.shell", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "linetick.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMeter, "linetick.meter", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDialogs, "linetick.dialogs", QtWarningMsg)
