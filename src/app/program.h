#pragma once
// The program: its program-wide objects, the entry function and the main
// window's file-list refresh that the commands share.

#include <cstdint>

#include "library/main_view.h"
#include "windowing/cdesktop.h"
#include "windowing/menu.h"

class Window;

inline constexpr const char* PROGRAM_TITLE = "Tovanel Vers 1.01 Beta 1";
inline constexpr int MENU_ITEM_COUNT = 32;

// Built before the entry function, in this order: the desktop, the menu
// table, (the library, in src/library).
extern Desktop desktop;
extern MenuItem menuItems[MENU_ITEM_COUNT];

// The directory line whose files the main window's file list shows. When a
// command leaves another line selected, the main loop fills the file list
// for it and draws it from its first row; a command that fills and scrolls
// the file list itself sets this, so that its scrolling stays.
extern int16_t shownSelection;

// The entry function: reads the settings (voka.ini), starts the DOS
// services on its drive lines, brings up the screen and the main window,
// serves it until Exit, and puts the video mode back. Returns the exit
// status: 0, or 1 when not even drive C: can be had.
int tovanelMain();

// The exit routine: releases the desktop's pull-downs (the desktop itself is
// static and stays). Runs at program end; a second start in the same process
// (the tests) needs it in between.
void releaseMenus();
