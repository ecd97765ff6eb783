// The profile capture of a client's set-user-info frame, with every decoration on and the player's values
// read, then the template built again for a refresh; and BuildProfile of the input taken as a template.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "core/AutomationDate.h"
#include "profile/BuildProfile.h"
#include "profile/ProfileEngine.h"
#include "profile/SetInfoRequest.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

namespace {

// A player that is playing a song whose values hold tokens and markup of their own.
class TokenPlayer : public PlayerReader {
public:
    WindowHandle FindPlayer() override { return 7; }
    std::string GetPlayerStatus(WindowHandle) override { return "Playing"; }
    std::string GetPlayerTitle(WindowHandle) override { return "Song %ws <font color=red>%rq</font>"; }
    std::string GetSongLength(WindowHandle) override { return "3:07"; }
    std::string GetPlayingFile() override { return "song.mp3"; }
    void ReadSongTags(const std::string&, LiveValues& into) override { ReadPlayerSongTags(into); }
    void ReadPlayerSongTags(LiveValues& into) override {
        into.Set(LiveValue::Id3Title, "Title %ia");
        into.Set(LiveValue::Id3Artist, "<FONT FACE=x>Artist</FONT>");
        into.Set(LiveValue::SongLength, "9:59");
    }
};

// A finished profile fits the server's limit and holds no NUL.
void CheckProfile(const std::string& profile) {
    Check(profile.size() <= 1024 && profile.find('\0') == std::string::npos);
}

struct Engine {
    Engine() {
        settings.ColorLinks = 1;
        settings.LinkColor = 0x00336699;
        settings.CenterProfile = 1;
        settings.RebuildHtml = 1;
        settings.Advertise = 1;
        settings.ReadID3 = 1;
        counters.push_back(CounterEntry{1, *ToAutomationDate({2030, 1, 1, 0, 0, 0})});
        counters.push_back(CounterEntry{0, *ToAutomationDate({2020, 6, 1, 12, 30, 0})});
        values.Set(LiveValue::OsName, "Linux %os");
        values.Set(LiveValue::CpuModel, "CPU <body bgcolor=#000000>");
        engine.Quotes().Load(quoteFilePath);
    }
    Settings settings;
    Counters counters{CounterEntry{}};
    std::string quoteFilePath = fuzz::Folder().Write("quotes.txt", "a quote %rq\r\n<b>bold</b>\r\n").string();
    LiveValues values;
    TokenPlayer player;
    // What the event loop would run after a capture returned: the player's song details, read at once here.
    std::vector<std::function<void()>> pending;
    void RunPending() {
        while (!pending.empty()) {
            std::function<void()> next = std::move(pending.back());
            pending.pop_back();
            next();
        }
    }
    ProfileEngine engine{ProfileContext{
        .settings = settings,
        .counters = counters,
        .values = values,
        .player = player,
        .uptime = [] { return std::string("1 day %up"); },
        .later = [this](double, std::function<void()> then) { pending.push_back(std::move(then)); },
        .offThread =
            [this](std::function<void()> work, std::function<void()> then) {
                work();
                pending.push_back(std::move(then));
            },
        .sendLater = {},
        .now =
            [] {
                return *ToAutomationDate({2024, 3, 10, 12, 0, 0});
            },
    }};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Engine fixture;
    const Bytes frame(reinterpret_cast<const char*>(data), size);

    // The capture's steps themselves, not the AIMOut handler that forwards the frame on any failure: the only
    // failure a frame may cause is a BinaryError.
    Bytes out = frame;
    try {
        if (const std::optional<SetInfoContent> content = fixture.engine.TakeProfile(1, 1, frame)) {
            if (fixture.engine.ReadPlayerValues([](bool) {})) {
                fixture.RunPending();
            }
            out = fixture.engine.RewrittenRequest(*content);
        }
    } catch (const BinaryError&) {
        out = frame;
    }
    if (out != frame) {
        // A rewritten request is the SNAC body of a set-user-info request with the built profile in TLV 2.
        const std::optional<SetInfoContent> sent = ReadSetInfo(std::string(6, '*') + out);
        Check(sent.has_value());
        CheckProfile(sent->Profile);
    }
    for (const ProfileResend& resend : fixture.engine.BuildResends()) {
        Check(resend.SockIndex == 1 && resend.Connection == 1);
    }
    fixture.engine.HandleConnectionClosed(1);

    CheckProfile(fixture.engine.BuildProfile(frame));
    return 0;
}
