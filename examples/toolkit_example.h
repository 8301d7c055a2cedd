#pragma once
// The toolkit example: a desktop with a menu bar, a main window with a long
// list, a dialog holding one of every control and the message boxes. It runs
// on whatever host is installed and returns the exit status (0 after Exit).

int runToolkitExample();
