/*
 * Gives a test a live PPP-type link named ppp0 by making a tun device in a new network namespace.
 * Create goes through the steps in order and returns an empty string on success, or the failed
 * step with the system's reason. The device lasts as long as its descriptor, which the object
 * holds until it is destroyed.
 */
#include "tests/meter/ppp_link.h"

// glibc's net/if.h first: the kernel's headers then leave its types alone.
// clang-format off
#include <net/if.h>
#include <linux/if_arp.h>
#include <linux/if_tun.h>
// clang-format on
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ras.h"

namespace lt::test {

namespace {
std::string Failed(const char* what) {
    return std::string(what) + ": " + std::strerror(errno) +
           " (needs CAP_NET_ADMIN and /dev/net/tun)";
}
}  // namespace

PppLink::~PppLink() {
    if (fd_ >= 0) ::close(fd_);
}

std::string PppLink::Create() {
    if (::unshare(CLONE_NEWNET) != 0) return Failed("cannot enter a network namespace");
    lt::RasResetForTests();
    fd_ = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return Failed("cannot open /dev/net/tun");
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, "ppp0", IFNAMSIZ - 1);
    if (::ioctl(fd_, TUNSETIFF, &ifr) != 0) return Failed("TUNSETIFF");
    // Set before the link is brought up, because the kernel refuses to change the type of a tun
    // device that is up.
    if (::ioctl(fd_, TUNSETLINK, static_cast<unsigned long>(ARPHRD_PPP)) != 0)
        return Failed("TUNSETLINK");
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return Failed("socket");
    ifreq up{};
    std::memcpy(up.ifr_name, ifr.ifr_name, sizeof up.ifr_name);
    // The present flags are read first, so that adding IFF_UP leaves the others as they were.
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &up) == 0;
    up.ifr_flags = static_cast<short>(up.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &up) == 0;
    ::close(s);
    if (!ok) return Failed("cannot bring the link up");
    return {};
}

}  // namespace lt::test
