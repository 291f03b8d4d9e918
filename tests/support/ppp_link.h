#pragma once
// Real network links for tests: a tun device in a private network namespace, switched to
// link type PPP so that it looks like a dial-up line. Needs root: CAP_SYS_ADMIN for the
// namespace, CAP_NET_ADMIN for the links.
#include <deque>
#include <optional>
#include <string>

namespace lt::test {

// Moves the calling thread into a new, empty network namespace and points the dial-up
// layer at it. False, with the reason in whyNot, where the process may not do that.
bool EnterPrivateNetwork(std::string* whyNot);

// One link, there while the object lives: destroying or closing it removes the link, as a
// hang-up does. Created down.
class PppLink {
  public:
    // A tun link named name; ppp: with link type PPP, else left a plain tunnel.
    static std::optional<PppLink> create(const std::string& name, bool ppp = true,
                                         std::string* error = nullptr);

    PppLink(PppLink&& other) noexcept;
    PppLink& operator=(PppLink&& other) noexcept;
    PppLink(const PppLink&) = delete;
    PppLink& operator=(const PppLink&) = delete;
    ~PppLink();

    bool up() { return setUp(true); }
    bool down() { return setUp(false); }
    // The line's carrier, on while the link is open. The kernel takes a moment to show the
    // change in the link's running state.
    bool carrier(bool on);
    // Hangs up: the link goes away.
    void close();
    // Lets go of the link but leaves it (without carrier) to the namespace, which removes it
    // when it goes. Much quicker than closing many links one by one.
    void leaveToNamespace();

    const std::string& name() const { return name_; }
    int index() const { return index_; }

  private:
    PppLink(int fd, std::string name, int index);
    bool setUp(bool up);

    int fd_ = -1;
    std::string name_;
    int index_ = 0;
};

// A link a test wants: its name, whether it is of type PPP, whether it is up.
struct LinkWanted {
    const char* name;
    bool ppp;
    bool up;
};

// The links of one test, made in order; they go with the test's namespace.
class LinkSet {
  public:
    LinkSet() = default;
    LinkSet(const LinkSet&) = delete;
    LinkSet& operator=(const LinkSet&) = delete;
    ~LinkSet();
    // Makes the link; throws std::runtime_error saying why when it cannot.
    PppLink& make(const LinkWanted& wanted);
    std::deque<PppLink>& all() { return links_; }

  private:
    std::deque<PppLink> links_;
};

}  // namespace lt::test
