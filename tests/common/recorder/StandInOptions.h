#pragma once
#include <string>

// How the stand-in recorder behaves, read from the environment:
//   CORVANE_RECORDER_LOG              file the events are appended to
//                                     (default $CORVANE_ROOT/recorder.log)
//   CORVANE_RECORDER_DIALOG=1         open a dialog box over the main window at start
//   CORVANE_RECORDER_CLOSE_AFTER=N    the main window closes at its Nth close request
//                                     (default 1; 0 never)
//   CORVANE_RECORDER_HANG=1           the first close request is never answered
//   CORVANE_RECORDER_WINDOW=H         window handle recorded in the registration
//                                     (default 4242; 0 records no window)
//   CORVANE_RECORDER_REGISTER_WAIT_MS how long to retry while another program is
//                                     registered (default 0)
//   CORVANE_RECORDER_EXIT_AFTER_MS    end by itself after this time, even when hung
struct StandInOptions
{
    std::string logFile;
    bool dialog = false;
    int closeAfter = 1;
    bool hang = false;
    unsigned window = 4242;
    int registerWaitMs = 0;
    int exitAfterMs = 0;

    static StandInOptions FromEnvironment();
};
