/*
 * Checks that SentProfiles keeps one record per Index. A second Record with the same Index and
 * Connection replaces the text where it stands. The same Index on another Connection drops the old
 * record and adds the new one at the end. Forget removes a record and ignores an Index never
 * recorded.
 */
#include "profile/SentProfiles.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

SentProfile Sent(std::int16_t Index, std::uint64_t Connection, std::string text) {
    SentProfile sent;
    sent.Index = Index;
    sent.Connection = Connection;
    sent.Text = std::move(text);
    return sent;
}

// Flattens All() into "Index:Text" strings in the order All() gives, so one comparison checks both
// content and order.
std::vector<std::string> Texts(const SentProfiles& profiles) {
    std::vector<std::string> texts;
    for (const SentProfile& sent : profiles.All()) {
        texts.push_back(std::to_string(sent.Index) + ":" + sent.Text);
    }
    return texts;
}

TEST(SentProfilesTest, KeepsTheLastProfileOfEachOpenConnection) {
    SentProfiles profiles;
    profiles.Record(Sent(3, 10, "first capture"));
    profiles.Record(Sent(5, 11, "other connection"));
    profiles.Record(Sent(3, 10, "re-sent"));
    EXPECT_EQ(Texts(profiles), (std::vector<std::string>{"3:re-sent", "5:other connection"}));

    // Connection 10 ended unseen and number 3 went to a new connection: the old record goes.
    profiles.Record(Sent(3, 12, "new connection"));
    EXPECT_EQ(Texts(profiles), (std::vector<std::string>{"5:other connection", "3:new connection"}));

    profiles.Forget(5);
    profiles.Forget(7); // nothing was sent there
    EXPECT_EQ(Texts(profiles), (std::vector<std::string>{"3:new connection"}));
}

} // namespace
} // namespace kestrelite
