// The scene viewer program: reads the command line, then runs one ViewerState
// with the source root compiled into this program.
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system/standard_output.h"
#include "system/stop_signals.h"
#include "viewer/options_file.h"
#include "viewer/viewer.h"
#include "viewer/viewer_options.h"

int main(int argc, char** argv) {
    // A closed standard output stays closed to writes, never the window's.
    openClosedStandardDescriptors();
    const ViewerCommand command = parseViewerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (command.randomCodes >= 0) {
        // The codes respect the switched-off options of the source tree.
        loadSceneOptionsFile(ORV_SOURCE_ROOT);
        if (const int error = writeRandomSceneCodes(stdout, command.randomCodes); error != 0) {
            std::fprintf(stderr, "[orvaview] could not write the codes: %s\n", std::strerror(error));
            return 1;
        }
    }
    errno = 0;
    std::fputs(command.out.c_str(), stdout);
    std::fputs(command.err.c_str(), stderr);
    if (command.exitStatus >= 0) return standardOutputArrived("[orvaview]") ? command.exitStatus : 1;
    // A picture written to standard output holds nothing else.
    const std::string& shot = command.options.reviewShot.empty() ? command.options.shot : command.options.reviewShot;
    if (!shot.empty() && isStandardOutput(shot)) linesToStandardError();

    // Ctrl-C, SIGTERM, SIGHUP and a closed output end the run as the window's
    // close button does: a picture or the options file being written is
    // finished, a review send gets its time, and the viewer then ends by that
    // signal.
    catchStopSignals();
    ViewerState viewer(command.options, ORV_SOURCE_ROOT);
#if defined(ORV_SEND_WAIT_SECONDS)
    // The test program waits less for a review send at its end, or as long as
    // its environment's ORV_SEND_WAIT_SECONDS says (a wait only Ctrl-C ends).
    viewer.sendWaitSeconds = ORV_SEND_WAIT_SECONDS;
    if (const char* seconds = std::getenv("ORV_SEND_WAIT_SECONDS")) viewer.sendWaitSeconds = std::atof(seconds);
#endif
    const int status = viewer.run();
    // A run whose lines were lost ends with 1.
    errno = 0;
    const bool arrived = standardOutputArrived("[orvaview]");
    if (stopRequested()) endByStopSignal();
    return arrived ? status : 1;
}
