#pragma once
// Whether the desktop has a system tray for our icon, asked at most once a minute.
#include <chrono>
#include <functional>
#include <optional>

namespace lt {

// Qt has no signal for a tray that comes or goes, and asking may cost a round trip to the
// display server, so an answer is kept for a minute. Each change of the answer is logged.
class TrayPresence {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kFreshFor{60};

    explicit TrayPresence(std::function<Clock::time_point()> now = &Clock::now);

    // The answer of the last minute, or the desktop's answer now.
    bool Available();

  private:
    std::function<Clock::time_point()> now_;
    std::optional<Clock::time_point> askedAt_;
    bool available_ = true;  // a tray until the desktop says otherwise
};

}  // namespace lt
