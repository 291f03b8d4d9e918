#pragma once
// Sets TZ for one scope and puts the program's own back afterwards.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace lt::test {

class ZoneSetting {
  public:
    ZoneSetting() {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
    }
    explicit ZoneSetting(const char* tz) : ZoneSetting() { SetNow(tz); }
    ~ZoneSetting() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneSetting(const ZoneSetting&) = delete;
    ZoneSetting& operator=(const ZoneSetting&) = delete;

    // Takes effect at the next tzset(): localtime_r reads the zone only once by itself.
    static void Set(const char* tz) { setenv("TZ", tz, 1); }
    // Takes effect at once.
    static void SetNow(const char* tz) {
        Set(tz);
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

}  // namespace lt::test
