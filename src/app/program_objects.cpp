// The program-wide objects that exist before the entry function. They live in
// this one file so that their order is fixed: the desktop, then the menu table
// in table order. The library is defined with the catalogue; its constructor
// is defaulted with constant member values, so it is constant-initialised and
// exists before any of the constructors here run, whatever the link order.

#include <cstdlib>

#include "app/commands.h"
#include "app/program.h"
#include "app/tools.h"
#include "library/library.h"
#include "preview/preview.h"
#include "transfer/transfer.h"

Desktop desktop(2, PROGRAM_TITLE);

MenuItem menuItems[MENU_ITEM_COUNT] = {
    // "&Library"
    MenuItem("Log Library", "CTRL-L", 0x000C, logLibraryCommand),
    MenuItem("Print Library", "CTRL-P", 0x0010, printLibraryCommand),
    MenuItem(),
    MenuItem("DOS Shell", "ALT-F3", 0x6A00, dosShellCommand),
    MenuItem(),
    MenuItem("Exit", "Alt-X", 0x2D00, exitCommand),
    // "&Manager"
    MenuItem("Add Directory/Group", "INS", 0x52E0, windowCommand<addCommand>),
    MenuItem(),
    MenuItem("Delete Current Object", "DEL", 0x53E0, windowCommand<deleteCurrentCommand>),
    MenuItem("Delete Tagged Files", "CTRL-DEL", 0x93E0, windowCommand<deleteTaggedCommand>),
    MenuItem(),
    MenuItem("Move Group/File", "M", 0x004D, moveCommand),
    MenuItem("Move Tagged Groups/Files", "CTRL-M", 0x000D, moveTaggedCommand),
    MenuItem("Rename", "R", 0x0052, renameCommand),
    MenuItem("Auto Loop Tagged", "CTRL-A", 0x0001, autoLoopTaggedCommand),
    // "&Import/Export"
    MenuItem("Import File(s)", "I", 0x0049, windowCommand<importCommand>),
    MenuItem(),
    MenuItem("Export Group/File", "E", 0x0045, windowCommand<exportCurrentCommand>),
    MenuItem("Export Tagged Files", "CTRL-E", 0x0005, windowCommand<exportTaggedCommand>),
    MenuItem("Export as WAV", "W", 0x0057, windowCommand<exportWavCommand>),
    MenuItem("Change Disk", "CTRL-D", 0x0004, windowCommand<changeDiskCommand>),
    MenuItem("Export as SFZ", "S", 0x0053, windowCommand<exportSfzCommand>),
    MenuItem("Convert to Typhoon", "Y", 0x0059, windowCommand<convertToTyphoonCommand>),
    // "&Tag"
    MenuItem("Tag Group/File", "T", 0x0054, tagCommand),
    MenuItem("Tag All", "CTRL-T", 0x0014, tagAllCommand),
    MenuItem("Untag Group/File", "U", 0x0055, tagCommand),
    MenuItem("Untag All", "CTRL-U", 0x0015, tagAllCommand),
    // "&Comment"
    MenuItem("Edit Comment", "C", 0x0043, editCommentCommand),
    // "&Preview"
    MenuItem("Preview Group/File", "ENTER", 0x1C0D, previewCommand),
    // "&Search"
    MenuItem("Find", "F", 0x0046, findCommand),
    MenuItem("Find Next", "F3", 0x3D00, findNextCommand),
    MenuItem("Find Duplicates", "CTRL-F", 0x0006, findDuplicatesCommand),
};

void releaseMenus() {
    for (uint8_t i = 0; i < desktop.pullDownCount; ++i) {
        delete desktop.pullDowns[i];
        desktop.pullDowns[i] = nullptr;
    }
    desktop.pullDownCount = 0;
}

namespace {
// Registered after the desktop was built, so it runs before the desktop's
// own destructor at program end.
const int exitRoutineRegistered = std::atexit(releaseMenus);
}  // namespace
