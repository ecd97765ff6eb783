/*
 * Turns the program's arguments into CommandLineOptions, or prints the help, the version or a
 * fault and leaves the exit status for the caller to end with.
 */
#include "app/CommandLine.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QFileInfo>

#include "core/ProgramTitle.h"

namespace kestrelite {
namespace {

// Converts to the local 8-bit encoding before handing the text to the C stream.
void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

std::optional<CommandLineOptions> ReadCommandLine(const QStringList& arguments, int& exitStatus) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Sits in the notification area and runs a local SOCKS4 proxy for a messenger client, keeping the user's "
        "profile filled with live values.");
    const QCommandLineOption help(QStringList{"h", "help"}, "Shows this help and ends.");
    const QCommandLineOption version("version", "Shows the program's name and version and ends.");
    const QCommandLineOption verbose("verbose", "Logs connections, captures, re-sends and player changes on "
                                                "standard error; QT_LOGGING_RULES still applies.");
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(verbose);

    // Only the file name part of the first argument is shown, so "/usr/bin/kestrelite" reads as
    // "kestrelite" in the fault message.
    const QString name = arguments.isEmpty() ? QString("kestrelite") : QFileInfo(arguments.first()).fileName();
    QString fault;
    // Positional arguments are looked at only once parsing succeeds; either fault ends with status
    // 2.
    if (!parser.parse(arguments)) {
        fault = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        fault = QString("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
    }
    if (!fault.isEmpty()) {
        Print(stderr, QString("%1: %2\nTry '%1 --help'.\n").arg(name, fault));
        exitStatus = 2;
        return std::nullopt;
    }
    // Help is checked before version, so "--help --version" prints only the help.
    if (parser.isSet(help)) {
        Print(stdout, parser.helpText());
        exitStatus = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        Print(stdout, QString(ProgramTitle) + '\n');
        exitStatus = 0;
        return std::nullopt;
    }
    // exitStatus is left untouched on this path.
    return CommandLineOptions{parser.isSet(verbose)};
}

} // namespace kestrelite
