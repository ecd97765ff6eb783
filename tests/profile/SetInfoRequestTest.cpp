/*
 * Tests how a set-user-info request is built and read back. BuildSetInfo lays out a SNAC family 2,
 * subtype 4 header, then a 33-byte encoding in TLV 1, then the profile in TLV 2. ProfileOfRequest
 * reads the first TLV 2 back out of such a request, or gives nothing. ReadSetInfo splits a whole
 * client frame into the profile and the other TLVs, and refuses frames it cannot walk to the end.
 * A randomised test damages a valid frame and checks that whatever ReadSetInfo returns fits inside
 * it.
 */
#include "profile/SetInfoRequest.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FlapFrames.h"

namespace kestrelite {
namespace {

using test::ProfileFrame;
using test::SetInfoFrame;
using test::Tlv;

TEST(BuildSetInfo, LaysOutHeaderEncodingAndProfile) {
    const Bytes request = BuildSetInfo("Hi");
    const Bytes expected = HexToBytes("00 02") +                   // SNAC family 2
                           HexToBytes("00 04") +                   // subtype 4: set user info
                           HexToBytes("00 00") +                   // flags
                           HexToBytes("00 00 00 00") +             // request id
                           HexToBytes("00 01 00 21") +             // TLV 1, 33 bytes
                           "text/x-aolrtf; charset=\"us-ascii\"" + // its value
                           HexToBytes("00 02 00 02") +             // TLV 2, 2 bytes
                           "Hi";
    EXPECT_EQ(request, expected);
    // There are 51 fixed bytes: 10 of SNAC header, 4 of TLV 1 type and length, 33 of encoding and
    // 4 of TLV 2 type and length, with the profile after them.
    EXPECT_EQ(request.size(), 51u + 2u);
}

TEST(BuildSetInfo, EmptyAndLongestProfiles) {
    EXPECT_EQ(BuildSetInfo("").size(), 51u);
    const Bytes longest = BuildSetInfo(std::string(1024, 'x'));
    // TLV 2's header starts at byte 47 (10 + 4 + 33), and 1024 is 0x0400, so a 1024-byte profile
    // reads 00 02 04 00 there.
    EXPECT_EQ(longest.substr(47, 4), HexToBytes("00 02 04 00"));
    EXPECT_EQ(longest.size(), 51u + 1024u);
    // 65536 bytes do not fit the 16-bit TLV length, so building must throw BinaryError.
    EXPECT_THROW(BuildSetInfo(std::string(65536, 'x')), BinaryError);
}

// The request starts at the SNAC family, with no FLAP header. Cutting the 53-byte
// BuildSetInfo("Hi") to 52 leaves TLV 2 claiming 2 bytes with only 1 present, which gives nothing,
// as do a short header and another family or subtype.
TEST(ProfileOfRequest, ReadsTheProfileOfWhatGoesToTheServer) {
    const Bytes away = Tlv(4, "brb");
    const struct {
        const char* name;
        Bytes request;
        std::optional<std::string> profile;
    } cases[] = {
        {"as built", BuildSetInfo("<b>Hi</b>"), "<b>Hi</b>"},
        {"empty profile", BuildSetInfo(""), ""},
        {"with the client's other TLVs after", BuildSetInfo("Hi") + away, "Hi"},
        {"the first of two", BuildSetInfo("one") + Tlv(2, "two"), "one"},
        {"no TLV 2", HexToBytes("00 02 00 04 00 00 00 00 00 00") + away, std::nullopt},
        {"another SNAC", HexToBytes("00 04 00 06 00 00 00 00 00 00") + Tlv(2, "Hi"), std::nullopt},
        {"TLV cut short", BuildSetInfo("Hi").substr(0, 52), std::nullopt},
        {"header cut short", HexToBytes("00 02 00 04 00"), std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileOfRequest(c.request), c.profile);
    }
}

// TLV 1 is dropped whatever its length, and so are later repeats of TLVs 1 and 2. Other TLVs go to
// Rest in their order, whether they stood before or after the profile. Bytes inside the profile
// that look like a TLV header are not scanned again, and a type of 0x0102 is not taken for TLV 2.
TEST(ReadSetInfo, FindsTheProfileAndKeepsTheOtherTlvsInOrder) {
    const Bytes caps = Tlv(5, "0123456789abcdef");
    const Bytes awayType = Tlv(3, "text/aolrtf; charset=\"us-ascii\"");
    const Bytes away = Tlv(4, "gone fishing");
    struct Case {
        std::string name;
        Bytes frame;
        Bytes profile;
        Bytes rest;
    };
    const std::vector<Case> cases = {
        {"profile only", ProfileFrame("Hello %ws"), "Hello %ws", ""},
        {"capabilities after", ProfileFrame("p", caps), "p", caps},
        {"away message after", ProfileFrame("p", awayType + away), "p", awayType + away},
        {"33-byte encoding", SetInfoFrame(Tlv(1, "text/x-aolrtf; charset=\"utf-8xyz\"") + Tlv(2, "p")), "p", ""},
        {"other encoding, long", SetInfoFrame(Tlv(1, std::string(200, 'e')) + Tlv(2, "prof") + caps), "prof", caps},
        {"no TLV 1", SetInfoFrame(Tlv(2, "bare")), "bare", ""},
        {"away message before the profile", SetInfoFrame(Tlv(1, "enc") + away + Tlv(2, "p") + caps), "p", away + caps},
        {"repeated TLVs 1 and 2 dropped", ProfileFrame("first", Tlv(2, "second") + caps + Tlv(1, "enc")), "first",
         caps},
        {"empty profile", ProfileFrame(""), "", ""},
        {"profile holding 00 02 bytes", ProfileFrame(Bytes("a\0\2b", 4), caps), Bytes("a\0\2b", 4), caps},
        {"type 0x0102 is not TLV 2", SetInfoFrame(Tlv(1, "e") + Tlv(0x0102, "x") + Tlv(2, "p")), "p", Tlv(0x0102, "x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SetInfoContent> content = ReadSetInfo(c.frame);
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(content->Profile, c.profile);
        EXPECT_EQ(content->Rest, c.rest);
    }
}

TEST(ReadSetInfo, UsualRequestGivesWhatFixedPositionsWouldGive) {
    // With a 31-byte TLV 1 first, the profile is the TLV 2 found from byte 41 on and the rest starts at
    // byte 56 plus the profile's length.
    for (const Bytes& after : {Bytes(), Tlv(5, "caps"), Tlv(3, "enc") + Tlv(4, "away") + Tlv(6, "")}) {
        const Bytes frame = ProfileFrame("My profile with %ws", after);
        const std::optional<SetInfoContent> content = ReadSetInfo(frame);
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(content->Profile, FindTlv(frame.substr(40), 2));
        // 55 is 6 bytes of FLAP header, 10 of SNAC header, 35 of TLV 1 and 4 of TLV 2's header, so
        // Rest must begin right after the profile.
        EXPECT_EQ(content->Rest, frame.substr(content->Profile.size() + 55));
    }
}

// Each of these gives nothing: a first TLV that is an away message, an away encoding or
// capabilities, judged by its low type byte; a frame with no TLV 2; a frame too short for its
// headers; a length running past the end; or leftover bytes too few for a whole TLV.
TEST(ReadSetInfo, FramesThatMustGoOnUnchanged) {
    struct Case {
        std::string name;
        Bytes frame;
    };
    const std::vector<Case> cases = {
        {"away message first", SetInfoFrame(Tlv(4, "away") + Tlv(2, "p"))},
        {"away encoding first", SetInfoFrame(Tlv(3, "enc") + Tlv(4, "away"))},
        {"capabilities first", SetInfoFrame(Tlv(5, "caps") + Tlv(2, "p"))},
        {"only the low type byte counts", SetInfoFrame(Tlv(0x0104, "x") + Tlv(2, "p"))},
        {"no TLV 2", SetInfoFrame(Tlv(1, "enc") + Tlv(6, "x"))},
        {"no TLVs", SetInfoFrame("")},
        {"17 bytes", SetInfoFrame("").substr(0, 17)},
        {"half a TLV header", SetInfoFrame(Bytes("\0\2", 2))},
        {"length beyond the frame", SetInfoFrame(Tlv(1, "enc") + HexToBytes("00 02 00 10") + "short")},
        {"stray byte after the TLVs", SetInfoFrame(Tlv(1, "enc") + Tlv(2, "p") + "x")},
        {"three stray bytes", SetInfoFrame(Tlv(2, "p") + Bytes("\0\5\0", 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ReadSetInfo(c.frame).has_value());
    }
}

// Even rounds cut the frame to a random length, and every round overwrites up to three random
// bytes. Any result must fit within the frame, which catches reads past its end. The fixed seed
// makes failures repeat.
TEST(ReadSetInfo, RandomBytesNeverReadOutsideTheFrame) {
    std::mt19937 random(99);
    const Bytes valid = ProfileFrame("profile", Tlv(5, "caps"));
    for (int round = 0; round < 5000; ++round) {
        Bytes frame = valid;
        if (round % 2 == 0) {
            frame.resize(random() % (valid.size() + 1));
        }
        for (int flips = 0; flips < 3 && !frame.empty(); ++flips) {
            frame[random() % frame.size()] = static_cast<char>(random());
        }
        const std::optional<SetInfoContent> content = ReadSetInfo(frame);
        if (content) {
            ASSERT_LE(content->Profile.size() + content->Rest.size(), frame.size());
        }
    }
}

} // namespace
} // namespace kestrelite
