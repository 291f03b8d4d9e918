// The dial-up layer over real links in a private network namespace.
#include "platform/ras.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ppp_link.h"

namespace {

using lt::test::PppLink;

// What one enumeration gave back. After the call, size is in bytes and count in records, so on
// success size equals count times the record size.
struct Listing {
    DWORD result = 0;
    DWORD size = 0;
    DWORD count = 0;
    std::vector<RASCONNA> entries;
};

Listing Enumerate(DWORD room = 256) {
    Listing l;
    l.entries.resize(room);
    // The call learns the caller's record size from the first entry alone; the others may stay
    // zero.
    l.entries[0].dwSize = sizeof(RASCONNA);
    l.size = room * DWORD{sizeof(RASCONNA)};
    l.result = RasEnumConnectionsA(l.entries.data(), &l.size, &l.count);
    return l;
}

// The state of a connection, or 0 when the status call fails.
DWORD StateOf(HRASCONN handle) {
    // The zeroed record carries its own size, without which the call is refused. Returning 0 for a
    // failure works because neither of the two states these tests expect is 0.
    RASCONNSTATUSA status{};
    status.dwSize = sizeof status;
    return RasGetConnectStatusA(handle, &status) == ERROR_SUCCESS ? status.rasconnstate : 0;
}

// Lets the event loop see what the kernel has announced.
void Settle() {
    QCoreApplication::processEvents();
}

// Gives a test its own network, or skips it with the reason where the system refuses one. TearDown
// makes the layer forget what it learnt, so that the next test does not start from this one's
// links.
class DialUpLayer : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!lt::test::EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
    }
    void TearDown() override { lt::RasResetForTests(); }

    PppLink& Make(const lt::test::LinkWanted& wanted) { return links_.make(wanted); }

    // A member, so the links outlast TearDown: the layer is reset while they still exist.
    lt::test::LinkSet links_;
};

struct ListingCase {
    const char* what;
    std::vector<lt::test::LinkWanted> links;
    std::vector<const char*> listed;  // in the order expected
};

void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.what;
}

class Listings : public DialUpLayer, public testing::WithParamInterface<ListingCase> {};

// Every PPP link is listed, up or not, in the order the links were made (interface index),
// whether the layer learnt of them from notifications or from reading the table afresh.
TEST_P(Listings, ListsEveryPppLinkInIndexOrderWithItsState) {
    const ListingCase& c = GetParam();
    EXPECT_EQ(Enumerate().result, ERROR_SUCCESS);  // the layer watches from before the links
    for (const lt::test::LinkWanted& wanted : c.links) Make(wanted);
    Settle();

    for (const char* view : {"after notifications", "after a fresh read"}) {
        SCOPED_TRACE(view);
        const Listing l = Enumerate();
        ASSERT_EQ(l.result, ERROR_SUCCESS);
        // Must stop the test on a mismatch, because the loop below indexes the entries by the
        // expected count.
        ASSERT_EQ(l.count, c.listed.size());
        EXPECT_EQ(l.size, l.count * sizeof(RASCONNA));
        for (std::size_t i = 0; i < c.listed.size(); ++i) {
            const RASCONNA& e = l.entries[i];
            EXPECT_STREQ(e.szEntryName, c.listed[i]);
            EXPECT_STREQ(e.szDeviceType, "ppp");
            EXPECT_STREQ(e.szDeviceName, c.listed[i]);
            bool up = false;
            int index = 0;
            for (const PppLink& link : links_.all()) {
                if (link.name() == c.listed[i]) index = link.index();
            }
            for (const lt::test::LinkWanted& wanted : c.links) {
                if (std::strcmp(wanted.name, c.listed[i]) == 0) up = wanted.up;
            }
            // The handle is the kernel's interface index, which is why it is looked up by name
            // among the links made and not counted from the position in the list.
            EXPECT_EQ(e.hrasconn, static_cast<HRASCONN>(index));
            EXPECT_EQ(StateOf(e.hrasconn), up ? RASCS_Connected : RASCS_Disconnected)
                << c.listed[i];
        }
        // Drops what the notifications taught the layer, so the second round has to read the
        // table. Without it both rounds would check the same knowledge.
        lt::RasResetForTests();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, Listings,
    testing::Values(ListingCase{"none", {}, {}},
                    ListingCase{"one line down", {{"ppp0", true, false}}, {"ppp0"}},
                    ListingCase{"one line up", {{"ppp0", true, true}}, {"ppp0"}},
                    ListingCase{"first down second up",
                                {{"ppp0", true, false}, {"ppp1", true, true}},
                                {"ppp0", "ppp1"}},
                    ListingCase{"index order not name order",
                                {{"ppp1", true, true}, {"ppp0", true, false}},
                                {"ppp1", "ppp0"}},
                    ListingCase{"a tunnel is no line", {{"tun0", false, true}}, {}},
                    ListingCase{"tunnel before a line",
                                {{"tun0", false, true}, {"dsl0", true, true}},
                                {"dsl0"}}),
    [](const auto& info) {
        // Test names may hold letters, digits and underscores but no spaces: "one line down"
        // becomes "one_line_down".
        std::string name = info.param.what;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

TEST_F(DialUpLayer, HungUpLineLeavesAStaleHandleThatFailsAndChangesNothing) {
    Make({"ppp0", true, true});
    Settle();
    const Listing before = Enumerate();
    ASSERT_EQ(before.count, 1u);
    const HRASCONN handle = before.entries[0].hrasconn;
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(StateOf(handle), RASCS_Connected);

    links_.all().front().close();
    Settle();

    for (const HRASCONN h : {handle, HRASCONN{0}}) {
        RASCONNSTATUSA status;
        // Fills the record with a pattern so that a single byte written by the failing call shows
        // in the comparison. The size is set afterwards, because a wrong size would be refused for
        // that reason and not for the handle.
        std::memset(&status, 0x5a, sizeof status);
        status.dwSize = sizeof status;
        const RASCONNSTATUSA untouched = status;
        EXPECT_EQ(RasGetConnectStatusA(h, &status), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(std::memcmp(&status, &untouched, sizeof status), 0) << h;
    }
    EXPECT_EQ(Enumerate().count, 0u);
}

TEST_F(DialUpLayer, WrongSizesAndShortBuffersAreRefused) {
    Make({"ppp0", true, true});
    Make({"ppp1", true, false});
    Settle();

    struct Case {
        const char* what;
        DWORD dwSize;
        DWORD room;  // entries
        bool noArray;
        DWORD result, size, count;
    };
    // A refused record size leaves both outputs as passed in: 4 * 412 = 1648 bytes and the count
    // of 99. A short buffer reports what is needed instead: two lines, so 824 bytes and a count of
    // 2.
    const Case cases[] = {
        {"record size 0", 0, 4, false, ERROR_INVALID_SIZE, 4 * 412, 99},
        {"record size of another version", 400, 4, false, ERROR_INVALID_SIZE, 4 * 412, 99},
        {"room for one", 412, 1, false, ERROR_BUFFER_TOO_SMALL, 2 * 412, 2},
        {"no array, asking the size", 412, 0, true, ERROR_BUFFER_TOO_SMALL, 2 * 412, 2},
        {"room for exactly two", 412, 2, false, ERROR_SUCCESS, 2 * 412, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four real entries whatever room is claimed, so a call that ignored the claimed size
        // would not write outside the vector.
        std::vector<RASCONNA> entries(4);
        entries[0].dwSize = c.dwSize;
        DWORD size = c.room * 412;
        DWORD count = 99;
        EXPECT_EQ(RasEnumConnectionsA(c.noArray ? nullptr : entries.data(), &size, &count),
                  c.result);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(count, c.count);
    }

    const HRASCONN handle = Enumerate().entries[0].hrasconn;
    for (const DWORD dwSize : {DWORD{0}, DWORD{156}, DWORD{412}}) {
        RASCONNSTATUSA status{};
        status.dwSize = dwSize;
        EXPECT_EQ(RasGetConnectStatusA(handle, &status), ERROR_INVALID_SIZE) << dwSize;
        EXPECT_EQ(status.rasconnstate, 0u) << dwSize;
    }
}

TEST_F(DialUpLayer, NoLineListedIsNoError) {
    // The same null array and zero size that give ERROR_BUFFER_TOO_SMALL when lines exist; with
    // none, nothing is missing and the call succeeds. The 99 shows that the count is really
    // written.
    DWORD size = 0;
    DWORD count = 99;
    EXPECT_EQ(RasEnumConnectionsA(nullptr, &size, &count), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(count, 0u);
}

// A thread without an event loop has no one to tell it of changes: it looks at every call.
TEST_F(DialUpLayer, WithoutAnEventLoopEveryCallSeesTheLatestState) {
    PppLink& link = Make({"ppp0", true, false});
    std::vector<DWORD> seen;
    std::thread worker([&] {
        // The listing has room for 256 entries, so entries[0] exists even when no line is listed.
        // After the close its handle no longer names a line, StateOf fails and the last state seen
        // is 0.
        const auto state = [] { return StateOf(Enumerate().entries[0].hrasconn); };
        seen.push_back(state());
        link.up();
        seen.push_back(state());
        link.down();
        seen.push_back(state());
        link.up();
        seen.push_back(state());
        link.close();
        seen.push_back(state());
        // Runs on the worker itself, before the thread ends; the reset in TearDown runs on the
        // main thread.
        lt::RasResetForTests();
    });
    worker.join();
    const std::vector<DWORD> expected{RASCS_Disconnected, RASCS_Connected, RASCS_Disconnected,
                                      RASCS_Connected, 0};
    EXPECT_EQ(seen, expected);
}

// More changes at once than the socket can hold: the layer reads the table afresh.
TEST_F(DialUpLayer, BurstOfChangesIsSeenWhole) {
    // Starts the watching before the burst. No events are processed while the links are made, so
    // the announcements pile up until Settle.
    EXPECT_EQ(Enumerate().count, 0u);
    constexpr int kLines = 300;
    for (int i = 0; i < kLines; ++i) {
        const std::string name = "ppp" + std::to_string(i);
        Make({name.c_str(), true, i % 2 == 1});
    }
    Settle();
    // The default room of 256 would be too short for 300 lines and give ERROR_BUFFER_TOO_SMALL.
    const Listing l = Enumerate(kLines);
    ASSERT_EQ(l.result, ERROR_SUCCESS);
    ASSERT_EQ(l.count, DWORD{kLines});
    for (int i = 0; i < kLines; ++i) {
        // Index order is the order of making, so ppp2 comes before ppp10, which sorting by name
        // would reverse.
        EXPECT_STREQ(l.entries[i].szEntryName, ("ppp" + std::to_string(i)).c_str());
        EXPECT_EQ(StateOf(l.entries[i].hrasconn), i % 2 ? RASCS_Connected : RASCS_Disconnected);
    }
}

}  // namespace
