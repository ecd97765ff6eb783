/*
 * Reads the helper's tab-separated lines into typed reports and writes requests the same way.
 * ParseHelperLine takes the verb from the line's start and lets a FieldReader take the other
 * fields in the order each report needs; Checked then turns the first failure the reader noted
 * into a RefusedLine. FormatRequest goes the other way: verb, request id, each field escaped or
 * printed as a number, then LF.
 */
#include "platform/wine/HelperProtocol.h"

#include "core/Split.h"

namespace kestrelite {
namespace {

// Reads the fields of one line in order; the first failure is kept as the reason the line is refused.
class FieldReader {
public:
    explicit FieldReader(std::vector<std::string_view> fields) : fields_(std::move(fields)) {}

    // A field that does not parse still yields 0 so the report can be filled; the noted refusal
    // decides the line.
    std::uint64_t Number() {
        const std::optional<std::uint64_t> value = ParseUnsigned(Take());
        if (!value) {
            Refuse("a number that does not parse");
        }
        return value.value_or(0);
    }
    RemoteWindow Window() {
        const RemoteWindow window = Number();
        // The !failure_ test keeps an earlier reason: a missing or unparsable field also gives 0
        // here, and the line is refused for that cause, not for the zero.
        if (window == 0 && !failure_) {
            Refuse("no window where one is needed");
        }
        return window;
    }
    int Int() {
        const std::optional<int> value = ParseSigned32(Take());
        if (!value) {
            Refuse("a number that does not parse");
        }
        return value.value_or(0);
    }
    bool Flag() {
        const std::string_view field = Take();
        if (field != "0" && field != "1") {
            Refuse("a flag that is neither 0 nor 1");
        }
        return field == "1";
    }
    std::string Text() {
        std::optional<std::string> text = UnescapeField(Take());
        if (!text) {
            Refuse("an unknown escape");
        }
        return std::move(text).value_or(std::string());
    }
    std::vector<std::string> RestAsTexts() {
        std::vector<std::string> texts;
        // Each Text call takes one field, so the loop ends after the last one; with nothing after
        // the id the list is empty.
        while (next_ < fields_.size()) {
            texts.push_back(Text());
        }
        return texts;
    }
    const std::optional<std::string>& Failure() const { return failure_; }

private:
    std::string_view Take() {
        // Running out yields an empty view so the caller's parse goes on; the caller's own refusal
        // is then ignored, because Refuse keeps the first reason, here "too few fields".
        if (next_ >= fields_.size()) {
            Refuse("too few fields");
            return {};
        }
        return fields_[next_++];
    }
    void Refuse(const char* reason) {
        if (!failure_) {
            failure_ = reason;
        }
    }

    std::vector<std::string_view> fields_;
    std::size_t next_ = 1; // after the verb
    std::optional<std::string> failure_;
};

// The report's fields were all read while the arguments were evaluated, so Failure covers the
// whole line; fields left over after the last one read are not checked.
template <typename Report> HelperLine Checked(const FieldReader& reader, Report report) {
    if (reader.Failure()) {
        return RefusedLine{*reader.Failure()};
    }
    return report;
}

} // namespace

HelperLine ParseHelperLine(std::string_view line) {
    // Refused before splitting, so an oversized line is never cut into fields.
    if (line.size() > MaxHelperLine) {
        return RefusedLine{"a line longer than 1 MiB"};
    }
    FieldReader reader(Split(line, "\t"));
    // With no tab the whole line is the verb; the reader skips Split's first field because its
    // next_ starts at 1.
    const std::string_view verb = line.substr(0, line.find('\t'));
    if (verb == helper_verb::Hello) {
        return Checked(reader, HelloReport{reader.Text()});
    }
    if (verb == helper_verb::New) {
        NewWindowReport report;
        report.window = reader.Window();
        report.foreground = reader.Flag();
        report.className = reader.Text();
        report.title = reader.Text();
        return Checked(reader, std::move(report));
    }
    if (verb == helper_verb::Title) {
        TitleReport report;
        report.window = reader.Window();
        report.title = reader.Text();
        return Checked(reader, std::move(report));
    }
    if (verb == helper_verb::Gone) {
        return Checked(reader, GoneReport{reader.Window()});
    }
    if (verb == helper_verb::Clicked) {
        return Checked(reader, ClickedReport{reader.Window()});
    }
    if (verb == helper_verb::Destroyed) {
        return Checked(reader, DestroyedReport{reader.Window()});
    }
    if (verb == helper_verb::Ok) {
        OkReport report;
        report.id = reader.Number();
        report.fields = reader.RestAsTexts();
        return Checked(reader, std::move(report));
    }
    if (verb == helper_verb::Fail) {
        FailReport report;
        report.id = reader.Number();
        report.reason = reader.Text();
        return Checked(reader, std::move(report));
    }
    if (verb == helper_verb::Child) {
        ChildReport report;
        report.id = reader.Number();
        report.window = reader.Window();
        report.parent = reader.Window();
        report.controlId = reader.Int();
        report.x = reader.Int();
        report.y = reader.Int();
        report.width = reader.Int();
        report.height = reader.Int();
        report.className = reader.Text();
        report.text = reader.Text();
        return Checked(reader, std::move(report));
    }
    // A line with an unknown verb is not read further, so its fields are neither checked nor
    // refused.
    return UnknownLine{};
}

std::string FormatRequest(std::uint64_t id, const HelperRequest& request) {
    const std::string head = std::to_string(id);
    // Strings go through EscapeField; the window handles and ints go through std::to_string, so
    // window 42 becomes "\t42".
    const auto field = [](const auto& value) {
        if constexpr (std::is_convertible_v<decltype(value), std::string_view>) {
            return "\t" + EscapeField(value);
        } else {
            return "\t" + std::to_string(value);
        }
    };
    // The else branch stands for ButtonRequest, the one alternative left after the five tested. A
    // TitleRequest for window 42 under id 7 gives the Title verb, then "\t7\t42", then the LF
    // added below.
    const std::string body = std::visit(
        [&](const auto& r) -> std::string {
            using Request = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<Request, TitleRequest>) {
                return std::string(helper_verb::Title) + "\t" + head + field(r.window);
            } else if constexpr (std::is_same_v<Request, ClassRequest>) {
                return std::string(helper_verb::Class) + "\t" + head + field(r.window);
            } else if constexpr (std::is_same_v<Request, FindRequest>) {
                return std::string(helper_verb::Find) + "\t" + head + field(r.className) + field(r.title);
            } else if constexpr (std::is_same_v<Request, TreeRequest>) {
                return std::string(helper_verb::Tree) + "\t" + head + field(r.window);
            } else if constexpr (std::is_same_v<Request, SetTextRequest>) {
                return std::string(helper_verb::SetText) + "\t" + head + field(r.window) + field(r.text);
            } else {
                return std::string(helper_verb::Button) + "\t" + head + field(r.parent) + field(r.caption) +
                       field(r.x) + field(r.y) + field(r.width) + field(r.height);
            }
        },
        request);
    return body + "\n";
}

} // namespace kestrelite
