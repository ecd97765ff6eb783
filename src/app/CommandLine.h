#pragma once

// The program's command line. No argument is needed to run it; --help and --version answer and end, and
// anything else the program does not know ends it with status 2.

#include <optional>

#include <QStringList>

namespace kestrelite {

struct CommandLineOptions {
    /// --verbose: every kestrelite.* category logs its details, not only its warnings.
    bool verbose = false;
};

/// Reads the arguments, the program's name first and Qt's own options already taken out. Returns the options to
/// run with, or, with exitStatus set, nothing: the help or the version went to standard output (status 0), or
/// the fault and a hint went to standard error (status 2).
std::optional<CommandLineOptions> ReadCommandLine(const QStringList& arguments, int& exitStatus);

} // namespace kestrelite
