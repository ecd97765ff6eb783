// The memory of services that messenger servers named: by address, by name once looked up, by the name a client
// asks for; for ten minutes after the last time each was named.

#include "proxy/AnnouncedServices.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

constexpr std::uint32_t Loopback = 0x7F000001; // 127.0.0.1
constexpr std::uint32_t Other = 0x0A000009;    // 10.0.0.9
constexpr std::int64_t TenMinutes = 600000;

TEST(AnnouncedServices, AnAddressCountsForItsPortAndNeedsNoLookup) {
    AnnouncedServices announced;
    EXPECT_FALSE(announced.Announce({"127.0.0.1", 5191}, 1000));
    EXPECT_TRUE(announced.Announced(Loopback, 5191, 1000));
    EXPECT_FALSE(announced.Announced(Loopback, 5192, 1000));
    EXPECT_FALSE(announced.Announced(Other, 5191, 1000));
    EXPECT_FALSE(announced.Resolving(5191, 1000));
    // A client that asks by name with the same text.
    EXPECT_TRUE(announced.Announced("127.0.0.1", 5191, 1000));
}

TEST(AnnouncedServices, ANameCountsByItsAddressesOnceLookedUpAndByNameAtOnce) {
    AnnouncedServices announced;
    EXPECT_TRUE(announced.Announce({"BOS.Example.", 5191}, 0));
    EXPECT_TRUE(announced.Resolving(5191, 0));
    EXPECT_FALSE(announced.Resolving(5192, 0));
    EXPECT_FALSE(announced.Announced(Other, 5191, 0));
    EXPECT_TRUE(announced.Announced("bos.example", 5191, 0));
    EXPECT_TRUE(announced.Announced("bos.EXAMPLE.", 5191, 0));
    EXPECT_FALSE(announced.Announced("chat.example", 5191, 0));

    announced.Resolved("bos.example", {Other, Loopback});
    EXPECT_FALSE(announced.Resolving(5191, 0));
    EXPECT_TRUE(announced.Announced(Other, 5191, 0));
    EXPECT_TRUE(announced.Announced(Loopback, 5191, 0));
    EXPECT_FALSE(announced.Announced(Loopback, 5190, 0));
}

TEST(AnnouncedServices, ANameIsLookedUpOnceForAllItsPorts) {
    AnnouncedServices announced;
    EXPECT_TRUE(announced.Announce({"bos.example", 5191}, 0));
    EXPECT_FALSE(announced.Announce({"bos.example", 5191}, 10));
    EXPECT_FALSE(announced.Announce({"Bos.Example", 5192}, 20));
    EXPECT_TRUE(announced.Resolving(5192, 20));
    announced.Resolved("bos.example", {Other});
    EXPECT_TRUE(announced.Announced(Other, 5192, 20));
    // Named again on a third port after the answer: its addresses are known already.
    EXPECT_FALSE(announced.Announce({"bos.example", 5193}, 30));
    EXPECT_TRUE(announced.Announced(Other, 5193, 30));
    EXPECT_FALSE(announced.Resolving(5193, 30));
}

TEST(AnnouncedServices, ANameThatDoesNotResolveCountsByNameOnly) {
    AnnouncedServices announced;
    announced.Announce({"nowhere.invalid", 5191}, 0);
    announced.Resolved("nowhere.invalid", {});
    EXPECT_FALSE(announced.Resolving(5191, 0));
    EXPECT_FALSE(announced.Announced(Loopback, 5191, 0));
    EXPECT_TRUE(announced.Announced("nowhere.invalid", 5191, 0));
}

TEST(AnnouncedServices, AnAnnouncementCountsForTenMinutesAfterItWasLastMade) {
    AnnouncedServices announced;
    announced.Announce({"127.0.0.1", 5191}, 5000);
    EXPECT_TRUE(announced.Announced(Loopback, 5191, 5000 + TenMinutes));
    EXPECT_FALSE(announced.Announced(Loopback, 5191, 5000 + TenMinutes + 1));

    announced.Announce({"127.0.0.1", 5192}, 0);
    announced.Announce({"127.0.0.1", 5192}, 60000); // named again a minute later
    EXPECT_TRUE(announced.Announced(Loopback, 5192, 60000 + TenMinutes));
    EXPECT_FALSE(announced.Announced(Loopback, 5192, 60000 + TenMinutes + 1));

    // A name forgotten is looked up anew when named again.
    EXPECT_TRUE(announced.Announce({"bos.example", 5191}, 0));
    EXPECT_FALSE(announced.Resolving(5191, TenMinutes + 1));
    EXPECT_TRUE(announced.Announce({"bos.example", 5191}, TenMinutes + 1));
}

TEST(AnnouncedServices, ManyAnnouncementsPushOutTheOnesNamedLongestAgo) {
    AnnouncedServices announced;
    for (std::uint16_t port = 1; port <= AnnouncedServices::MostKept; ++port) {
        announced.Announce({"127.0.0.1", port}, port);
    }
    announced.Announce({"127.0.0.1", 1}, 1000); // the first, named again, is now the newest
    announced.Announce({"127.0.0.1", 9999}, 1001);
    EXPECT_TRUE(announced.Announced(Loopback, 1, 1001));
    EXPECT_FALSE(announced.Announced(Loopback, 2, 1001));
    EXPECT_TRUE(announced.Announced(Loopback, 3, 1001));
    EXPECT_TRUE(announced.Announced(Loopback, 9999, 1001));
}

} // namespace
} // namespace kestrelite
