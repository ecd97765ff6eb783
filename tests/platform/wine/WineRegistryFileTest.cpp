#include "platform/wine/WineRegistryFile.h"

#include <string>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

// As Wine writes user.reg, with values of every kind and some lines that do not read.
constexpr std::string_view UserReg = R"(WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win32

[Software\\Vendor\\App] 1234567890
#time=1d9e0c1a2b3c4d5
@="C:\\Program Files\\App\\app.exe"
"Plain"="a \"quoted\" word"
"Escapes"="tab\there\nline\rcr\\end"
"Hex"="caf\xe9 \x20ac"
"HexBeforeDigit"="\x00e91"
"Pair"="\xd83d\xde00!"
"Lone"="\xd83d!"
"Zero"="before\0after"
"Octal"="\101\102\0"
"Utf8"="été"
"Expand"=str(2):"%ProgramFiles%\\App"
"Multi"=str(7):"a\0b\0"
"Number"=dword:00000001
"Binary"=hex:01,02,\
  03,04
"Unclosed"="no end
"Backslash at the end"="abc\
;"Comment"="not a value"

[Software\\Vendor\\App\\Sub] 1234567890
@="sub default"

[Software\\Vendor\\Other] 1234567890
"Plain"="other key"

[Software\\Vendor\\Twice] 1
"Value"="first"
"Changes"="a string"

[Software\\Vendor\\Twice] 2
"Value"="second"
"Changes"=dword:00000002

[Software\\Vendor\\Odd\[x\]] 1
@="bracketed"

[Software\\Vendor\\Odd[x] 1
@="inside a header that does not end where it should"

[Software\\Vendor\\Other 1
"Plain"="inside a header without its end"
)";

TEST(WineRegistryFileTest, StringValuesAsWineWritesThem) {
    const struct {
        const char* key;
        const char* name;
        std::optional<std::string> text;
    } cases[] = {
        {"Software\\Vendor\\App", "", "C:\\Program Files\\App\\app.exe"},
        {"software\\VENDOR\\app", "", "C:\\Program Files\\App\\app.exe"},
        {"Software\\Vendor\\App", "plain", "a \"quoted\" word"},
        {"Software\\Vendor\\App", "Escapes", "tab\there\nline\rcr\\end"},
        {"Software\\Vendor\\App", "Hex", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"Software\\Vendor\\App", "HexBeforeDigit",
         "\xC3\xA9"
         "1"},
        {"Software\\Vendor\\App", "Pair", "\xF0\x9F\x98\x80!"},
        {"Software\\Vendor\\App", "Lone", "\xEF\xBF\xBD!"},
        {"Software\\Vendor\\App", "Zero", "before"},
        {"Software\\Vendor\\App", "Octal", "AB"},
        {"Software\\Vendor\\App", "Utf8", "\xC3\xA9t\xC3\xA9"},
        {"Software\\Vendor\\App", "Expand", "%ProgramFiles%\\App"},
        {"Software\\Vendor\\App", "Multi", std::nullopt},
        {"Software\\Vendor\\App", "Number", std::nullopt},
        {"Software\\Vendor\\App", "Binary", std::nullopt},
        {"Software\\Vendor\\App", "Unclosed", std::nullopt},
        {"Software\\Vendor\\App", "Backslash at the end", std::nullopt},
        {"Software\\Vendor\\App", "Comment", std::nullopt},
        {"Software\\Vendor\\App", "Missing", std::nullopt},
        {"Software\\Vendor\\App\\Sub", "", "sub default"},
        {"Software\\Vendor", "", std::nullopt},
        {"Software\\Vendor\\Other", "Plain", "other key"},
        {"Software\\Vendor\\Other", "", std::nullopt},
        {"Software\\Vendor\\Twice", "Value", "second"},
        {"Software\\Vendor\\Twice", "Changes", std::nullopt},
        {"Software\\Vendor\\Odd[x]", "", "bracketed"},
        {"Software\\Vendor\\Missing", "", std::nullopt},
    };
    for (const std::string line_end : {"\n", "\r\n"}) {
        std::string text;
        for (const char c : UserReg) {
            text += c == '\n' ? line_end : std::string(1, c);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.key) + " / " + c.name + (line_end == "\n" ? " (LF)" : " (CR LF)"));
            EXPECT_EQ(FindWineRegString(text, c.key, c.name), c.text);
        }
    }
}

TEST(WineRegistryFileTest, HostileTextGivesNothingOrWhatIsThere) {
    const std::string huge(8 * 1024 * 1024, 'a');
    const struct {
        const char* label;
        std::string text;
        std::optional<std::string> value;
    } cases[] = {
        {"empty text", "", std::nullopt},
        {"a lone bracket", "[", std::nullopt},
        {"a header and no line end", "[K]", std::nullopt},
        {"a value at the very end", "[K]\n@=\"v\"", "v"},
        {"an equals sign and nothing after it", "[K]\n@=", std::nullopt},
        {"an unclosed quote at the end", "[K]\n@=\"v", std::nullopt},
        {"a backslash at the end", "[K]\n@=\"v\\", std::nullopt},
        {"a huge unclosed value", "[K]\n@=\"" + huge, std::nullopt},
        {"a huge value", "[K]\n@=\"" + huge + "\"\n", huge},
        {"a huge key line", "[" + huge + "\n@=\"v\"\n", std::nullopt},
        {"a hex escape at the end", "[K]\n@=\"\\x", std::nullopt},
        {"an octal escape at the end", "[K]\n@=\"\\1", std::nullopt},
        {"\\x without digits", "[K]\n@=\"\\xyz\"\n", "xyz"},
        {"a value before any key", "@=\"v\"\n[K]\n", std::nullopt},
        {"zero bytes in the line", std::string("[K]\n@=\"a\0b\"\n", 12), "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FindWineRegString(c.text, "K", ""), c.value);
    }
}

TEST(WineRegistryFileTest, ReadsTheFile) {
    test::TemporaryFolder folder;
    EXPECT_EQ(ReadWineRegString(folder.Write("user.reg", UserReg), "Software\\Vendor\\App", ""),
              "C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(ReadWineRegString(folder.Path() / "missing.reg", "Software\\Vendor\\App", ""), std::nullopt);
    EXPECT_EQ(ReadWineRegString(folder.Path(), "Software\\Vendor\\App", ""), std::nullopt);
}

} // namespace
} // namespace kestrelite
