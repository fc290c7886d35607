/*
 * Builds the options from environment variables, using a fallback for a number that is unset,
 * empty or not fully numeric.
 */
#include "StandInOptions.h"

#include <cstdlib>
#include <string>

namespace
{

std::string Text(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

long Number(const char* name, long fallback)
{
    const std::string text = Text(name);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "010" gives 8.
    const long value = std::strtol(text.c_str(), &end, 0);
    // Trailing characters void the whole value: "5ms" yields the fallback, not 5.
    return end && *end == '\0' ? value : fallback;
}

} // namespace

StandInOptions StandInOptions::FromEnvironment()
{
    StandInOptions options;
    options.logFile = Text("CORVANE_RECORDER_LOG");
    // An explicit log file wins; with neither variable set the path stays empty.
    if (options.logFile.empty() && !Text("CORVANE_ROOT").empty())
        options.logFile = Text("CORVANE_ROOT") + "/recorder.log";
    options.dialog = Number("CORVANE_RECORDER_DIALOG", 0) != 0;
    options.closeAfter = static_cast<int>(Number("CORVANE_RECORDER_CLOSE_AFTER", 1));
    options.hang = Number("CORVANE_RECORDER_HANG", 0) != 0;
    options.window = static_cast<unsigned>(Number("CORVANE_RECORDER_WINDOW", 4242));
    options.registerWaitMs = static_cast<int>(Number("CORVANE_RECORDER_REGISTER_WAIT_MS", 0));
    options.exitAfterMs = static_cast<int>(Number("CORVANE_RECORDER_EXIT_AFTER_MS", 0));
    return options;
}
