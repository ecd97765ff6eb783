// How many profiles BuildProfile makes per second on one core: a 1024-byte template holding every token,
// with all four decorations on. Run by hand: build_profile_bench [builds]
// The rate is taken from the thread's processor time, so other work on a shared machine does not lower it;
// the wall-clock rate is printed beside it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <time.h>

#include "core/AutomationDate.h"
#include "profile/BuildProfile.h"

using namespace kestrelite;

namespace {

// Returns the processor time this thread has used so far, in seconds; CLOCK_THREAD_CPUTIME_ID does
// not advance while the thread waits for a core, so the difference of two calls counts only the
// builds' own work.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string MakeTemplate() {
    std::string text = "<HTML><BODY BGCOLOR=\"#FFFFFF\"><FONT FACE=\"Arial\" BACK=\"#FFFFFF\" SIZE=2>\r\n"
                       "Now %ws: %wt (%wl) by %war from %wal, %wg, %wc</FONT>\r\n"
                       "<FONT FACE=\"Arial\" BACK=\"#FFFFFF\" SIZE=2>Memory %sfm free of %stm, %sum used</FONT>\r\n"
                       "<FONT FACE=\"Arial\" BACK=\"#FFFFFF\" SIZE=2>%sos %ssp on %scm at %scs of %sms</FONT>\r\n"
                       "<FONT FACE=\"Arial\" SIZE=3>%svn with %svm; %amc IMs open, version %av</FONT>\r\n"
                       "Up %up. Quote: %rq<br>Counters: %c1, %c2, %c3, %c0<br>\r\n";
    const std::string filler = "<FONT FACE=\"Arial\" SIZE=2>Some words of the profile text here.</FONT>\r\n";
    const std::string end = "</BODY></HTML>";
    // Adds a filler line only when the text, that line and end still fit in 1024 bytes, so the
    // loop stops at most one filler line short.
    while (text.size() + filler.size() + end.size() <= 1024) {
        text += filler;
    }
    // Fills the gap the loop left. For example, if text plus end come to 1000 bytes, 24 dots are
    // added and the result, with end, is exactly 1024.
    text += std::string(1024 - text.size() - end.size(), '.');
    return text + end;
}

} // namespace

int main(int argc, char** argv) {
    const long builds = argc > 1 ? std::atol(argv[1]) : 300000;
    const std::string templateText = MakeTemplate();

    // Every switch the profile builder reads is on, so the measured build does the most work per
    // call.
    Settings settings;
    settings.ColorLinks = 1;
    settings.LinkColor = 0x0000FF;
    settings.Advertise = 1;
    settings.CenterProfile = 1;
    settings.RebuildHtml = 1;
    settings.ReadID3 = 1;

    LiveValues::Snapshot values;
    // Stores each text in the snapshot slot whose index is the LiveValue's number.
    const auto set = [&values](LiveValue which, const char* text) { values[static_cast<std::size_t>(which)] = text; };
    set(LiveValue::PlayerStatus, "Playing");
    set(LiveValue::SongTitle, "A Song From The Player Window");
    set(LiveValue::SongLength, "4:12");
    set(LiveValue::Id3Title, "A Song From The Tag");
    set(LiveValue::Id3Artist, "Some Artist");
    set(LiveValue::Id3Album, "Some Album");
    set(LiveValue::Id3Comment, "a comment");
    set(LiveValue::Id3Genre, "Rock");
    set(LiveValue::OsName, "Debian GNU/Linux 12 (bookworm)");
    set(LiveValue::ServicePack, "0");
    set(LiveValue::CpuModel, "AMD EPYC 7B13");
    set(LiveValue::CpuMaxSpeed, "3000mhz");
    set(LiveValue::CpuSpeed, "2450mhz");
    set(LiveValue::FreeMemory, "1523 MB");
    set(LiveValue::TotalMemory, "8192 MB");
    set(LiveValue::UsedMemory, "6669 MB");
    set(LiveValue::VideoMemory, "256 MB");
    set(LiveValue::VideoName, "Virtio GPU");
    set(LiveValue::MessengerVersion, "5.9.3702");
    set(LiveValue::CurrentQuote, "A quote from the list, with <b>bold</b> text");

    // One fixed time for the whole run. The counters lie 3.25 and 40 ahead of it and 1.5 behind
    // it, so the build meets both future and past entries.
    const double now = NowAutomationDate();
    const Counters counters{CounterEntry{}, CounterEntry{0, now + 3.25}, CounterEntry{1, now + 40},
                            CounterEntry{0, now - 1.5}};
    // uptime and now are lambdas that return fixed values, so every build produces the same
    // profile and the sizes below can be compared between runs.
    const ProfileInputs inputs{
        .settings = settings,
        .values = values,
        .imCount = 3,
        .counters = counters,
        .uptime = [] { return std::string("2 days 4 hours 17 minutes"); },
        .now = [now] { return now; },
    };

    // The summed sizes are printed, so each build's result is used.
    std::size_t checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = ThreadSeconds();
    for (long i = 0; i < builds; ++i) {
        checksum += BuildProfile(templateText, inputs).size();
    }
    const double cpu = ThreadSeconds() - startCpu;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

    // One more build, outside the timed loop, gives the size of a single profile.
    std::printf("template: %zu bytes, profile: %zu bytes (checksum %zu)\n", templateText.size(),
                BuildProfile(templateText, inputs).size(), checksum);
    // Builds divided by thread processor time gives the rate of one core. A busy machine lowers
    // only the wall-clock rate printed below.
    std::printf("%ld builds: %.3f s of processor time, %.0f builds per second on one core\n", builds, cpu,
                static_cast<double>(builds) / cpu);
    std::printf("wall clock: %.3f s, %.0f builds per second\n", wall.count(),
                static_cast<double>(builds) / wall.count());
    return 0;
}
