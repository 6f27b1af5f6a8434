// The game program: reads the command line, runs the one App and ends the
// process at once, leaving background loads and downloads to die with it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/options.h"
#include "app/stop_signals.h"
#include "music/platform.h"

int main(int argc, char** argv) {
    lineBufferStdout();
    CommandLine command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (command.help) {
        const std::string& usage = usageText();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (command.options.songs.empty()) command.options.songs.push_back(DEFAULT_PLAYLIST);

    // Ctrl-C and SIGTERM end the run as the window's close button does.
    catchStopSignals();
    // Never destroyed: the process ends below without running destructors.
    App* app = new App(std::move(command.options));
    const int status = app->run();
    std::fflush(stdout);
    std::_Exit(status);
}
