// The game program: reads the command line, runs the one App and ends the
// process at once, leaving background loads to die with it; the downloads and
// listings it started end first, their folders removed. A run that was asked
// to stop ends by that signal once it has cleaned up; one whose standard
// output was lost ends with 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/options.h"
#include "music/downloads.h"
#include "system/platform.h"
#include "system/standard_output.h"
#include "system/stop_signals.h"

namespace {

// How long the end of a run waits for ended downloads to remove their folders.
constexpr double DOWNLOADS_END_SECONDS = 5.0;

} // namespace

int main(int argc, char** argv) {
    // A closed standard output stays closed to writes, never the window's.
    openClosedStandardDescriptors();
    lineBufferStdout();
    CommandLine command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (command.help) {
        const std::string& usage = usageText();
        errno = 0;
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return standardOutputArrived("[app]") ? 0 : 1;
    }
    if (command.options.songs.empty()) command.options.songs.push_back(DEFAULT_PLAYLIST);
    // A review shot or clip written to standard output holds nothing else.
    const Options& options = command.options;
    if ((options.reviewShot() && isStandardOutput(options.reviewShotPath)) ||
        (options.clipMode() && isStandardOutput(options.clipPath)))
        linesToStandardError();

    // Ctrl-C, SIGTERM and SIGHUP end the run as the window's close button does.
    catchStopSignals();
    // Never destroyed: the process ends below without running destructors.
    App* app = new App(std::move(command.options));
    int status = app->run();
    endChildGroups();
    waitForDownloadsToEnd(DOWNLOADS_END_SECONDS);
    errno = 0;
    if (!standardOutputArrived("[app]")) status = 1;
    if (stopRequested()) endByStopSignal();
    std::_Exit(status);
}
