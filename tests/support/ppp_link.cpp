/*
 * Makes tun devices that stand in for dial-up lines and drives them through two kernel interfaces:
 * ioctls on the tun descriptor for link type, carrier and persistence, and rtnetlink for up and
 * down. A PppLink owns its descriptor, and as a tun device is not persistent by default, closing
 * that descriptor removes the link. LinkSet keeps the links of one test and, when destroyed, hands
 * them to the network namespace instead of closing them. A thread calls EnterPrivateNetwork before
 * it makes links, so that they land in the new namespace.
 */
#include "tests/support/ppp_link.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/ras.h"

namespace lt::test {
namespace {

std::string Reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Sets or clears IFF_UP on a link, through rtnetlink, and waits for the kernel's answer.
bool SetLinkUp(int index, bool up) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_NEWLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    request.header.nlmsg_seq = 1;
    request.info.ifi_family = AF_UNSPEC;
    request.info.ifi_index = index;
    request.info.ifi_flags = up ? IFF_UP : 0;
    // The mask of flags to alter: IFF_UP alone changes, and the link's other flags stay as they
    // are.
    request.info.ifi_change = IFF_UP;
    bool ok = ::send(fd, &request, sizeof request, 0) == static_cast<ssize_t>(sizeof request);
    if (ok) {
        struct {
            nlmsghdr header;
            nlmsgerr error;
        } answer{};
        // Because of NLM_F_ACK the kernel answers success too with an NLMSG_ERROR message, whose
        // error field is then 0.
        ok = ::recv(fd, &answer, sizeof answer, 0) >= static_cast<ssize_t>(sizeof answer) &&
             answer.header.nlmsg_type == NLMSG_ERROR && answer.error.error == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool EnterPrivateNetwork(std::string* whyNot) {
    if (::unshare(CLONE_NEWNET) != 0) {
        *whyNot = Reason("no private network namespace (unshare needs CAP_SYS_ADMIN)");
        return false;
    }
    // Opened just to learn whether it can be; the descriptor is never tied to a device, so closing
    // it removes nothing.
    const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun < 0) {
        *whyNot = Reason("no tun device to make links with (/dev/net/tun)");
        return false;
    }
    ::close(tun);
    lt::RasResetForTests();
    return true;
}

std::optional<PppLink> PppLink::create(const std::string& name, bool ppp, std::string* error) {
    std::string ignored;
    std::string& why = error ? *error : ignored;
    // IFNAMSIZ counts the closing NUL, so 15 characters is the longest name, and the zeroed
    // request then ends it.
    if (name.size() >= IFNAMSIZ) {
        why = "link name too long: " + name;
        return std::nullopt;
    }
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        why = Reason("/dev/net/tun");
        return std::nullopt;
    }
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::memcpy(request.ifr_name, name.data(), name.size());
    if (::ioctl(fd, TUNSETIFF, &request) != 0) {
        // The reason is built before the close, which may overwrite errno.
        why = Reason("TUNSETIFF");
        ::close(fd);
        return std::nullopt;
    }
    // The kernel changes the link type only while the link is down, as a new one is.
    if (ppp && ::ioctl(fd, TUNSETLINK, static_cast<unsigned long>(ARPHRD_PPP)) != 0) {
        why = Reason("TUNSETLINK");
        ::close(fd);
        return std::nullopt;
    }
    // TUNSETIFF writes the name the kernel gave the link back into the request, so index and
    // stored name come from there.
    const int index = static_cast<int>(::if_nametoindex(request.ifr_name));
    if (index == 0) {
        why = Reason("if_nametoindex");
        ::close(fd);
        return std::nullopt;
    }
    return PppLink(fd, request.ifr_name, index);
}

PppLink::PppLink(int fd, std::string name, int index)
    : fd_(fd), name_(std::move(name)), index_(index) {}

PppLink::PppLink(PppLink&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      index_(std::exchange(other.index_, 0)) {}

PppLink& PppLink::operator=(PppLink&& other) noexcept {
    if (this != &other) {
        // The link held until now goes away before the other one is taken over.
        close();
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        index_ = std::exchange(other.index_, 0);
    }
    return *this;
}

PppLink::~PppLink() {
    close();
}

void PppLink::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool PppLink::carrier(bool on) {
    int value = on ? 1 : 0;
    return fd_ >= 0 && ::ioctl(fd_, TUNSETCARRIER, &value) == 0;
}

void PppLink::leaveToNamespace() {
    // Must come before the close, which would otherwise remove the device.
    if (fd_ >= 0) ::ioctl(fd_, TUNSETPERSIST, 1UL);
    close();
}

bool PppLink::setUp(bool up) {
    return fd_ >= 0 && SetLinkUp(index_, up);
}

LinkSet::~LinkSet() {
    for (PppLink& link : links_) link.leaveToNamespace();
}

PppLink& LinkSet::make(const LinkWanted& wanted) {
    std::string error;
    auto link = PppLink::create(wanted.name, wanted.ppp, &error);
    if (!link) throw std::runtime_error(wanted.name + (": " + error));
    // On this throw the local link is destroyed, and the device with it.
    if (wanted.up && !link->up()) throw std::runtime_error(wanted.name + std::string(": not up"));
    links_.push_back(std::move(*link));
    // A deque's push_back leaves references to its elements valid, so links returned earlier stay
    // usable.
    return links_.back();
}

}  // namespace lt::test
