// de_DE.UTF-8 for the tests, made once in the build folder where the system has none.
#include "tests/support/german_locale.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_env.h"

namespace lt::test {
namespace {

constexpr const char* kName = "de_DE.UTF-8";

bool SystemHasIt() {
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    const bool has = std::setlocale(LC_ALL, kName) != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    return has;
}

// The folder for LOCPATH that holds the locale, made when missing; empty when the system
// has its own or none can be made.
std::string MadeFolder() {
    static const std::string folder = []() -> std::string {
        if (SystemHasIt()) return {};
        namespace fs = std::filesystem;
        const fs::path dir = fs::path(BuildDir()) / "test-locales";
        if (fs::exists(dir / kName / "LC_NUMERIC")) return dir.string();
        // Made beside it and renamed into place, as tests run side by side.
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path part = dir / (std::string(kName) + ".part" + std::to_string(getpid()));
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + part.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && !fs::exists(part / "LC_NUMERIC")) return {};
        fs::rename(part, dir / kName, ec);
        if (ec) fs::remove_all(part, ec);
        return fs::exists(dir / kName / "LC_NUMERIC") ? dir.string() : std::string();
    }();
    return folder;
}

}  // namespace

GermanLocale::GermanLocale() : savedQt_(QLocale()) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* c = std::setlocale(LC_ALL, nullptr);
    savedC_ = c ? c : "C";
    if (const char* path = std::getenv("LOCPATH")) savedLocPath_ = path;
    const std::string folder = MadeFolder();
    if (!folder.empty()) setenv("LOCPATH", folder.c_str(), 1);
    cLibrary_ = std::setlocale(LC_ALL, kName) != nullptr;
    if (!cLibrary_) why_ = "no de_DE.UTF-8 for the C library, and localedef could not make one";
}

GermanLocale::~GermanLocale() {
    std::setlocale(LC_ALL, savedC_.c_str());
    if (savedLocPath_)
        setenv("LOCPATH", savedLocPath_->c_str(), 1);
    else
        unsetenv("LOCPATH");
    QLocale::setDefault(savedQt_);
}

QStringList GermanLocale::ChildEnvironment() {
    QStringList env{QStringLiteral("LC_ALL=de_DE.UTF-8"), QStringLiteral("LANG=de_DE.UTF-8")};
    const std::string folder = MadeFolder();
    if (!folder.empty()) env << QStringLiteral("LOCPATH=") + QString::fromStdString(folder);
    return env;
}

}  // namespace lt::test
