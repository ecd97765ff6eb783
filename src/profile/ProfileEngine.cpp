#include "profile/ProfileEngine.h"

#include <chrono>
#include <memory>

#include "core/AutomationDate.h"
#include "profile/BuildProfile.h"

namespace kestrelite {
namespace {

// The set-user-info request: SNAC family 2, subtype 4, read from the low bytes at frame bytes 8 and 10.
bool IsSetInfoFrame(const Bytes& data) {
    return data.size() >= 10 && static_cast<std::uint8_t>(data[7]) == 2 && static_cast<std::uint8_t>(data[9]) == 4;
}

// The slot holding the capture of Connection on slot number Index, or nullptr when that connection has ended.
ProfileSlot* CaptureSlot(ProfileTable& table, std::int16_t Index, std::uint64_t Connection) {
    for (std::int16_t position = 1; position < table.Count(); ++position) {
        ProfileSlot& slot = table.Slot(position);
        if (slot.SockIndex == Index) {
            return slot.Connection == Connection ? &slot : nullptr;
        }
    }
    return nullptr;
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

FrameOutcome ProfileEngine::HandleAIMOut(std::int16_t Index, std::uint64_t Connection, Bytes& data) {
    // Slot numbers count from 1; 0 is the listener, which sends no frames.
    if (Index <= 0 || !IsSetInfoFrame(data)) {
        return FrameOutcome::AsItCame;
    }
    // A capture that fails forwards the client's frame as it came.
    try {
        const std::optional<SetInfoContent> content = TakeProfile(Index, Connection, data);
        if (!content) {
            return FrameOutcome::AsItCame;
        }
        const bool waiting = ReadPlayerValues([this, Index, Connection, frame = data, content = *content](bool read) {
            // A connection that ended meanwhile gets nothing, and neither does the slot's next one.
            ProfileSlot* slot = CaptureSlot(table_, Index, Connection);
            if (slot == nullptr) {
                return;
            }
            slot->Waiting = 0;
            Bytes request = frame;
            if (read) {
                try {
                    request = RewrittenRequest(content);
                } catch (...) {
                    request = frame;
                }
            }
            context_.sendLater(Index, Connection, request);
        });
        if (waiting) {
            // A refresh meanwhile must not send this profile ahead of the request that brings it.
            if (ProfileSlot* slot = CaptureSlot(table_, Index, Connection)) {
                slot->Waiting = 1;
            }
            return FrameOutcome::Waiting;
        }
        data = RewrittenRequest(*content);
        return FrameOutcome::Rewritten;
    } catch (...) {
        // data is still the frame as it came
    }
    return FrameOutcome::AsItCame;
}

void ProfileEngine::HandleConnectionClosed(std::int16_t Index) {
    table_.DropConnection(Index);
}

std::optional<SetInfoContent> ProfileEngine::TakeProfile(std::int16_t Index, std::uint64_t Connection,
                                                         const Bytes& frame) {
    std::optional<SetInfoContent> content = ReadSetInfo(frame);
    // Without a profile to take, the request goes on as it came: an empty profile in its place would clear
    // the user's profile on the server.
    if (!content) {
        return content;
    }
    const std::int16_t position = table_.FindSlot(Index);
    ProfileSlot& slot = table_.Slot(position);
    slot.Template = content->Profile;
    slot.Connection = Connection;
    if (!content->Rest.empty()) {
        slot.Tail = content->Rest;
    }
    table_.ScanTokens(content->Profile, position);
    context_.values.Set(LiveValue::CurrentQuote, RandomQuote());
    return content;
}

Bytes ProfileEngine::RewrittenRequest(const SetInfoContent& content) const {
    return BuildSetInfo(BuildProfile(content.Profile)) + content.Rest;
}

bool ProfileEngine::ReadPlayerValues(std::function<void(bool read)> done) {
    PlayerReader& player = context_.player;
    const WindowHandle window = player.FindPlayer();
    if (window == 0 || Uses().UsesPlayer.load() == 0) {
        return false;
    }
    context_.values.Set(LiveValue::PlayerStatus, player.GetPlayerStatus(window));
    context_.values.Set(LiveValue::SongTitle, player.GetPlayerTitle(window));
    ReadSongDetails(window, std::move(done));
    return true;
}

void ProfileEngine::ReadSongDetails(WindowHandle window, std::function<void(bool read)> done) {
    if (context_.settings.ReadID3 == 1) {
        ReadSongTags(std::move(done));
        return;
    }
    // The player needs a moment after a song change before it reports the new length.
    context_.later(0.3, [this, window, done = std::move(done)] {
        bool read = true;
        try {
            context_.values.Set(LiveValue::SongLength, context_.player.GetSongLength(window));
        } catch (...) {
            read = false;
        }
        done(read);
    });
}

void ProfileEngine::ReadSongTags(std::function<void(bool read)> done) {
    if (overdueTagReads_ > 0) {
        // The one worker is still held by a read that passed its bound (a file on a hung mount, say): a read queued
        // behind it would only wait out the bound as well, and pile up behind it. The player's tags stand at once
        // until that read comes back; the next song change reads its file then.
        context_.later(0, [this, done = std::move(done)] { TakePlayerSongTags(done); });
        return;
    }
    enum class Phase { Reading, Answered, Overdue };
    struct TagRead {
        Phase phase = Phase::Reading;
        LiveValues tags; // what the read found, kept apart until it is taken
        bool failed = false;
        std::function<void(bool read)> done;
    };
    auto read = std::make_shared<TagRead>();
    read->done = std::move(done);
    // The file may be large or slow to reach: it is read away from the thread that relays.
    context_.offThread(
        [&player = context_.player, path = context_.player.GetPlayingFile(), read] {
            try {
                player.ReadSongTags(path, read->tags);
            } catch (...) {
                read->failed = true;
            }
        },
        [this, read] {
            if (read->phase == Phase::Overdue) {
                --overdueTagReads_; // its capture went on without it: what it found is dropped
                return;
            }
            read->phase = Phase::Answered;
            if (!read->failed) {
                for (const LiveValue value : {LiveValue::Id3Album, LiveValue::Id3Artist, LiveValue::Id3Comment,
                                              LiveValue::Id3Genre, LiveValue::SongLength, LiveValue::Id3Title}) {
                    context_.values.Set(value, read->tags.Get(value));
                }
            }
            read->done(!read->failed);
        });
    context_.later(TagReadBound, [this, read] {
        if (read->phase != Phase::Reading) {
            return;
        }
        read->phase = Phase::Overdue;
        ++overdueTagReads_;
        TakePlayerSongTags(read->done);
    });
}

void ProfileEngine::TakePlayerSongTags(const std::function<void(bool read)>& done) {
    bool read = true;
    try {
        context_.player.ReadPlayerSongTags(context_.values);
    } catch (...) {
        read = false;
    }
    done(read);
}

std::vector<ProfileResend> ProfileEngine::BuildResends() const {
    std::vector<ProfileResend> resends;
    for (std::int16_t position = 0; position < table_.Count(); ++position) {
        const ProfileSlot& slot = table_.Slot(position);
        if (slot.Resend != 0 && slot.Waiting == 0) {
            resends.push_back({slot.SockIndex, BuildSetInfo(BuildProfile(slot.Template)), slot.Connection});
        }
    }
    return resends;
}

std::string ProfileEngine::BuildProfile(std::string_view Template) const {
    return BuildProfile(Template, context_.settings);
}

std::string ProfileEngine::BuildProfile(std::string_view Template, const Settings& settings) const {
    const LiveValues::Snapshot values = context_.values.All();
    const ProfileInputs inputs{
        .settings = settings,
        .values = values,
        .imCount = context_.values.ImCount.load(),
        .counters = context_.counters,
        .uptime = context_.uptime,
        .now = context_.now,
    };
    return kestrelite::BuildProfile(Template, inputs);
}

std::string ProfileEngine::RandomQuote() {
    return quotes_.Draw(generator_);
}

} // namespace kestrelite
