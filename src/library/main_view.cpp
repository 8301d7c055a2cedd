/*
 * Rebuilds the file lines for a directory line, redraws its comment strip, and repaints list
 * controls on request.
 */
#include "library/main_view.h"

#include "controls/ccfield.h"
#include "library/library.h"
#include "screen/input.h"
#include "screen/text.h"
#include "screen/video.h"
#include "windowing/cwindow.h"

void refreshFileList(Window& window, int16_t line) {
    library.buildFileList(line);
    hidePointer();
    // Filled before the group test, so a line without a group shows no stale comment; column 30
    // times 8 pixels gives 240.
    fillRect(int16_t(window.x + 240), window.y, 224, 11, 11);
    if (const GroupNode* group = library.groupAt(line))
        drawString(uint8_t(window.column + 30), window.row, group->comment, 0);
    showPointer();
}

void refreshList(Window& window, uint8_t slot, bool redrawRows) {
    // The cast is unchecked: slot must hold a list; null is skipped.
    if (auto* list = static_cast<ListField*>(window.controlAt(slot))) list->refresh(redrawRows);
}
