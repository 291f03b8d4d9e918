// Loading the charts module. A program in the build folder loads the one built beside it;
// any other loads the one installed with it, found from its own folder.
#include "charts/chart_module.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "platform/log.h"

namespace lt {
namespace {

struct Loaded {
    MakeBarChart make = nullptr;
    QString why;
};

QString ModulePath() {
    const QString program = QCoreApplication::applicationDirPath();
    const QString build = QDir(QStringLiteral(LINETICK_BUILD_DIR)).canonicalPath();
    const bool inBuild = !build.isEmpty() && (program == build || program.startsWith(build + '/'));
    const QString folder = inBuild ? QStringLiteral(LINETICK_MODULE_BUILD_DIR)
                                   : program + QStringLiteral("/" LINETICK_MODULE_FROM_BIN);
    return QDir::cleanPath(folder + '/' + QLatin1String(kChartsModule));
}

Loaded Load() {
    const QString path = ModulePath();
    // Never closed: the charts it made may outlive any one window.
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return {nullptr, QString::fromLocal8Bit(::dlerror())};
    auto* make = reinterpret_cast<MakeBarChart>(::dlsym(module, kMakeBarChartSymbol));
    if (!make) return {nullptr, QString::fromLocal8Bit(::dlerror())};
    qCInfo(lcUi).noquote() << "charts module loaded from" << path;
    return {make, {}};
}

}  // namespace

MakeBarChart BarChartMaker(QString* why) {
    static const Loaded loaded = [] {
        Loaded l = Load();
        if (!l.make) qCWarning(lcUi).noquote() << "cannot load the charts -" << l.why;
        return l;
    }();
    if (why) *why = loaded.why;
    return loaded.make;
}

}  // namespace lt
