#include "profile/TokenText.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile/TextReplace.h"

namespace kestrelite {
namespace {

TEST(TokenText, ReplacesLikeAPlainReplaceAll) {
    TokenText text("%ws and %wsx, %w s, 100%%ws");
    text.Replace("%ws", "Playing");
    EXPECT_EQ(text.Text(), "Playing and Playingx, %w s, 100%Playing");
}

TEST(TokenText, TokensFormedByEarlierPassesAreReplacedLater) {
    TokenText text("%s%sfmos %ws");
    text.Replace("%ws", "%sos"); // a value holding a later token
    text.Replace("%sfm", "");    // joins "%s" and "os" into a later token
    text.Replace("%sos", "Linux");
    EXPECT_EQ(text.Text(), "Linux Linux");
}

// Random texts and values made of a few characters that form tokens often: every sequence of passes must
// give what the same passes of a plain replace-all give.
TEST(TokenText, AgreesWithReplaceAllOnRandomPasses) {
    const std::vector<std::string> tokens = {"%ws", "%wt", "%sfm", "%sos", "%amc", "%av", "%up", "%s"};
    const std::string alphabet = "%%%wstfmoaucpv x";
    std::mt19937 random(7);
    const auto randomText = [&](std::size_t most) {
        std::string text;
        const std::size_t length = random() % (most + 1);
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[random() % alphabet.size()];
        }
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string expected = randomText(40);
        TokenText text(expected);
        for (int pass = 0; pass < 6; ++pass) {
            const std::string& token = tokens[random() % tokens.size()];
            const std::string value = randomText(6);
            ReplaceAll(expected, token, value);
            text.Replace(token, value);
            ASSERT_EQ(text.Text(), expected) << "round " << round << ", pass " << pass;
            ASSERT_EQ(text.Holds(token), expected.find(token) != std::string::npos);
        }
    }
}

} // namespace
} // namespace kestrelite
