// The small window a long run of the tools shows while it works: what it
// does to which file, how far it has come, and the key that stops it.

#ifndef TOVANEL_APP_TOOLS_PROGRESS_H
#define TOVANEL_APP_TOOLS_PROGRESS_H

#include "windowing/cwindow.h"

class RunProgress {
public:
    // doing: the run's word for one file ("Reading"); stop: the hint on
    // its last line ("Esc stops").
    RunProgress(const char* title, const char* doing, const char* stop);

    // The file being done and the count "done of total".
    void draw(const char* name, long done, long total);

private:
    Window window;
    const char* doing;
    const char* stop;
};

#endif
