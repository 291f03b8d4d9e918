#pragma once
// German number formats for one scope: Qt's default locale always, and the C library's
// where de_DE.UTF-8 can be had (the system's own, or one localedef makes for the tests).
#include <QLocale>
#include <QStringList>
#include <optional>
#include <string>

namespace lt::test {

class GermanLocale {
  public:
    GermanLocale();
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    // Whether the C library's locale is German too, and why not when it is not.
    bool CLibrary() const { return cLibrary_; }
    const std::string& Why() const { return why_; }

    // What a child process needs in its environment for de_DE.UTF-8, as NAME=VALUE.
    static QStringList ChildEnvironment();

  private:
    QLocale savedQt_;
    std::string savedC_;
    std::optional<std::string> savedLocPath_;
    bool cLibrary_ = false;
    std::string why_;
};

}  // namespace lt::test
