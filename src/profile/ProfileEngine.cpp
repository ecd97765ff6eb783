#include "profile/ProfileEngine.h"

#include <chrono>

#include "core/AutomationDate.h"
#include "profile/BuildProfile.h"
#include "profile/QuoteList.h"
#include "profile/SetInfoRequest.h"

namespace kestrelite {
namespace {

// The set-user-info request: SNAC family 2, subtype 4, read from the low bytes at frame bytes 8 and 10.
bool IsSetInfoFrame(const Bytes& data) {
    return data.size() >= 10 && static_cast<std::uint8_t>(data[7]) == 2 && static_cast<std::uint8_t>(data[9]) == 4;
}

std::mt19937 SeededGenerator() {
    std::random_device device;
    const auto clock = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), clock};
    return std::mt19937(seed);
}

} // namespace

ProfileEngine::ProfileEngine(ProfileContext context) : context_(std::move(context)), generator_(SeededGenerator()) {
    if (!context_.now) {
        context_.now = NowAutomationDate;
    }
}

void ProfileEngine::HandleAIMOut(std::int16_t Index, std::uint64_t Connection, Bytes& data) {
    // Slot numbers count from 1; 0 is the listener, which sends no frames.
    if (Index <= 0 || !IsSetInfoFrame(data)) {
        return;
    }
    try {
        data = CaptureProfile(Index, Connection, data);
    } catch (...) {
        // A capture that fails forwards the client's frame as it came.
    }
}

void ProfileEngine::HandleConnectionClosed(std::int16_t Index) {
    table_.DropConnection(Index);
}

Bytes ProfileEngine::CaptureProfile(std::int16_t Index, std::uint64_t Connection, const Bytes& frame) {
    std::optional<SetInfoContent> content = ReadSetInfo(frame);
    // Without a profile to take, the request goes on as it came: an empty profile in its place would clear
    // the user's profile on the server.
    if (!content) {
        return frame;
    }
    // No reference to a slot is kept: the pause below lets other events change or grow the table.
    const std::int16_t position = table_.FindSlot(Index);
    ProfileSlot& slot = table_.Slot(position);
    slot.Template = content->Profile;
    slot.Connection = Connection;
    if (!content->Rest.empty()) {
        slot.Tail = content->Rest;
    }
    table_.ScanTokens(content->Profile, position);
    context_.values.Set(LiveValue::CurrentQuote, RandomQuote());
    ReadPlayerValues();
    return BuildSetInfo(BuildProfile(content->Profile)) + content->Rest;
}

void ProfileEngine::ReadPlayerValues() {
    PlayerReader& player = context_.player;
    const WindowHandle window = player.FindPlayer();
    if (window == 0 || Uses().UsesPlayer.load() == 0) {
        return;
    }
    context_.values.Set(LiveValue::PlayerStatus, player.GetPlayerStatus(window));
    context_.values.Set(LiveValue::SongTitle, player.GetPlayerTitle(window));
    if (context_.settings.ReadID3 == 1) {
        player.ReadSongTags(player.GetPlayingFile());
        return;
    }
    // The player needs a moment after a song change before it reports the new length.
    if (context_.pause) {
        context_.pause(0.3);
    }
    context_.values.Set(LiveValue::SongLength, player.GetSongLength(window));
}

std::vector<ProfileResend> ProfileEngine::BuildResends() const {
    std::vector<ProfileResend> resends;
    for (std::int16_t position = 0; position < table_.Count(); ++position) {
        const ProfileSlot& slot = table_.Slot(position);
        if (slot.Resend != 0) {
            resends.push_back({slot.SockIndex, BuildSetInfo(BuildProfile(slot.Template)), slot.Connection});
        }
    }
    return resends;
}

std::string ProfileEngine::BuildProfile(std::string_view Template) const {
    const LiveValues::Snapshot values = context_.values.All();
    const ProfileInputs inputs{
        .settings = context_.settings,
        .values = values,
        .imCount = context_.values.ImCount.load(),
        .counters = context_.counters,
        .uptime = context_.uptime,
        .now = context_.now,
    };
    return kestrelite::BuildProfile(Template, inputs);
}

std::string ProfileEngine::RandomQuote() {
    return kestrelite::RandomQuote(context_.quoteFilePath, generator_);
}

} // namespace kestrelite
