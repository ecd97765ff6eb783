/*
 * Builds the autostart desktop entry, reads the program's command back out of one, and records or
 * removes the autostart program through the registry functions. Writing quotes the program for
 * Exec and then applies the string-value escapes; reading undoes these in reverse order: string
 * escapes, then doubled percents, then the Exec quoting.
 */
#include "platform/registry/AutostartEntry.h"

#include <vector>

#include "platform/registry/Registry.h"

namespace kestrelite {
namespace {

// The escapes of a desktop entry string value: applied last when writing, first when reading.
std::string EscapeStringValue(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string UnescapeStringValue(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 's':
            out.push_back(' ');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case '\\':
            out.push_back('\\');
            break;
        default:
            // Not a string escape: it belongs to the Exec quoting below.
            out.push_back('\\');
            out.push_back(next);
        }
    }
    return out;
}

// Each pair "%%" becomes one '%' and a single '%' stays, so "50%%%" gives "50%%".
std::string UndoubledPercents(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
        }
    }
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Splits an Exec command line into arguments; no value on an unclosed quote.
std::optional<std::vector<std::string>> SplitExec(std::string_view line) {
    // Arguments are separated by blanks, tabs or newlines outside quotes; a quoted part joins the
    // text around it into one argument, so ab"c d" gives abc d.
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        std::string argument;
        while (i < line.size() && !IsBlank(line[i])) {
            if (line[i] != '"') {
                argument.push_back(line[i++]);
                continue;
            }
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // The check looks at the character after the backslash, since i has already moved
                // past it. Inside quotes a backslash escapes only a following quote, backtick,
                // dollar or backslash; before any other character or at the end it stays literal.
                // Outside quotes a backslash is always literal.
                const bool escapable =
                    i < line.size() && (line[i] == '"' || line[i] == '`' || line[i] == '$' || line[i] == '\\');
                if (c == '\\' && escapable) {
                    argument.push_back(line[i++]);
                } else {
                    argument.push_back(c);
                }
            }
            if (!closed) {
                return std::nullopt;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// Strips blanks and tabs at both ends and a trailing '\r', so lines ending in CRLF read like LF
// lines.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string AutostartProgram(const std::filesystem::path& executableFolder) {
    return (executableFolder / "kestrelite").string();
}

void WriteAutostartEntry(const std::filesystem::path& executableFolder) {
    SetRegString(RegistryRoot::CurrentUser, AutostartKey, AutostartValueName, AutostartProgram(executableFolder));
}

void RemoveAutostartEntry() {
    DeleteRegValue(RegistryRoot::CurrentUser, AutostartKey, AutostartValueName);
}

// Wraps the program in double quotes, puts a backslash before each quote, backtick, dollar and
// backslash, and doubles each '%'. It then applies the string escapes, so one backslash in the
// path ends up as four.
std::string QuoteExecArgument(std::string_view program) {
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
        // Field codes start with '%'; a literal one is written twice.
        if (c == '%') {
            quoted.push_back('%');
        }
    }
    quoted.push_back('"');
    return EscapeStringValue(quoted);
}

std::string AutostartDesktopEntry(std::string_view program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kestrelite\n"
           "Icon=kestrelite\n"
           "Exec=" +
           QuoteExecArgument(program) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// Only Exec in the [Desktop Entry] group counts, and the first such line decides: a value with an
// unclosed quote or no argument gives no value, even when a later Exec line would be valid.
std::optional<std::string> AutostartCommand(std::string_view desktopEntry) {
    bool inMainGroup = false;
    std::size_t start = 0;
    // Using <= still reads a last line that has no closing newline; after that line, start passes
    // the size and the loop ends.
    while (start <= desktopEntry.size()) {
        std::size_t end = desktopEntry.find('\n', start);
        if (end == std::string_view::npos) {
            end = desktopEntry.size();
        }
        const std::string_view line = Trimmed(desktopEntry.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        // The key is trimmed before the comparison, so "Exec = x" counts; lines in other groups or
        // without '=' are skipped.
        if (!inMainGroup || equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != "Exec") {
            continue;
        }
        const std::string exec = UndoubledPercents(UnescapeStringValue(Trimmed(line.substr(equals + 1))));
        const std::optional<std::vector<std::string>> arguments = SplitExec(exec);
        if (!arguments || arguments->empty()) {
            return std::nullopt;
        }
        // The arguments are joined with single blanks and no quoting, so Exec="/opt/my
        // app/kestrelite" gives /opt/my app/kestrelite.
        std::string command = arguments->front();
        for (std::size_t i = 1; i < arguments->size(); ++i) {
            command += " " + (*arguments)[i];
        }
        return command;
    }
    return std::nullopt;
}

} // namespace kestrelite
