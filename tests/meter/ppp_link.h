#pragma once
// A dial-up link for tests: a tun device switched to the PPP link type, up, in a
// network namespace of the test's own. Closing it hangs the line up.
#include <string>

namespace lt::test {

class PppLink {
  public:
    PppLink() = default;
    ~PppLink();
    PppLink(const PppLink&) = delete;
    PppLink& operator=(const PppLink&) = delete;

    // Enters a fresh network namespace and brings the link up there. The empty text
    // on success, else why it could not be done (the test then skips).
    std::string Create();

  private:
    int fd_ = -1;
};

}  // namespace lt::test
