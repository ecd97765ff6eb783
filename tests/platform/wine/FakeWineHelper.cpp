// Stands in for `wine` and the helper in the driver's tests: `fake_wine_helper SCRIPT` plays the script and
// writes what it receives to SCRIPT.log.
//
// The log gets "start PID WINEPREFIX WINEDEBUG SCRIPT" at each start, then every line read from standard input
// as it came, and "eof" at the end of input. The script's lines, one command each:
//   say LINE       writes LINE to standard output
//   complain LINE  writes LINE to standard error
//   await VERB     reads (and logs) lines until one whose verb is VERB; its id is kept
//   answer LINE    writes LINE with every "{id}" replaced by the id kept
//   exit N         ends with status N
//   hang           ignores its input and sleeps 60 s (a helper that does not end when asked)
//   waitfor PATH   waits until the file PATH exists (10 s at most), so a test can say when to go on
//   run N          the commands below, up to the next "run", are played only at the Nth start
// After the last command it reads (and logs) its input up to the end, then ends with status 0.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::string logPath;

void Log(const std::string& line) {
    std::ofstream log(logPath, std::ios::app);
    log << line << '\n';
}

int StartsSoFar() {
    std::ifstream log(logPath);
    int starts = 0;
    for (std::string line; std::getline(log, line);) {
        starts += line.rfind("start ", 0) == 0 ? 1 : 0;
    }
    return starts;
}

void Say(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

// Reads one line of input; false at its end (logged).
bool ReadLine(std::string& line) {
    if (!std::getline(std::cin, line)) {
        Log("eof");
        return false;
    }
    Log(line);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake_wine_helper SCRIPT\n");
        return 2;
    }
    logPath = std::string(argv[1]) + ".log";
    const int run = StartsSoFar() + 1;
    Log("start " + std::to_string(::getpid()) + " " + Env("WINEPREFIX") + " " + Env("WINEDEBUG") + " " + argv[1]);
    std::fprintf(stderr, "a line on standard error, as Wine's wrapper writes\n");

    std::ifstream script(argv[1]);
    std::string id;
    int section = 0; // 0: every run
    for (std::string command; std::getline(script, command);) {
        const std::size_t space = command.find(' ');
        const std::string verb = command.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : command.substr(space + 1);
        if (verb == "run") {
            section = std::stoi(rest);
            continue;
        }
        if (section != 0 && section != run) {
            continue;
        }
        if (verb == "say") {
            Say(rest);
        } else if (verb == "complain") {
            std::cerr << rest << std::endl;
        } else if (verb == "await") {
            std::string line;
            do {
                if (!ReadLine(line)) {
                    return 0;
                }
            } while (line.rfind(rest + "\t", 0) != 0);
            const std::size_t from = rest.size() + 1;
            id = line.substr(from, line.find('\t', from) - from);
        } else if (verb == "answer") {
            std::string line = rest;
            for (std::size_t at; (at = line.find("{id}")) != std::string::npos;) {
                line.replace(at, 4, id);
            }
            Say(line);
        } else if (verb == "exit") {
            return std::stoi(rest);
        } else if (verb == "waitfor") {
            for (int tries = 0; tries < 1000 && !std::filesystem::exists(rest); ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } else if (verb == "hang") {
            std::this_thread::sleep_for(std::chrono::seconds(60));
            return 0;
        }
    }
    for (std::string line; ReadLine(line);) {
    }
    return 0;
}
