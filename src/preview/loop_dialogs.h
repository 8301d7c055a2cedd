#pragma once
// The wave view's dialogs for the loop being edited: Find Loop (the best
// loops of a range, each heard as it is chosen), Crossfade Loop, and Keep
// (the edited wave into the wave's group, replacing it or beside it).

#include <cstddef>

#include "preview/wave_edit.h"
#include "preview/wave_view.h"

// What the dialogs ask of the view beneath them.
class LoopView {
public:
    virtual ~LoopView() = default;
    // The loop drawn afresh; the figures too unless a dialog lies over them.
    virtual void show(bool figures) = 0;
    // The wave with the loop as it is now, at the pitch window's pitch:
    // from its start, or (an audition) from half a second before the loop.
    virtual void play(bool audition) = 0;
    virtual void stop() = 0;
};

// Find Loop over the range marked in the editor, else its sustain part,
// the range and the shortest loop editable: the best loops listed with
// their score, loop length and jump, each set in the editor and auditioned
// as it is chosen. true when one was taken (Use): report then says what it
// got; otherwise the loop is as it was before, and report says why none
// was found (or is empty).
bool findLoopDialog(LoopEditor& edit, LoopView& view, char* report, std::size_t size);

// Crossfade Loop: a length asked (up to the longest the loop allows), the
// loop's end blended into what precedes its start. true when done; report
// says how many samples and the seam after.
bool crossfadeDialog(LoopEditor& edit, char* report, std::size_t size);

// Keep: the edited wave replaces the file in its group, or joins the group
// as a new wave under its next free number, as the user chooses; the
// archive changed by the archiver, the file's comment kept. true when the
// group changed.
bool keepEditedWave(const LoopEditor& edit, const WaveViewSource& source);

// A Typhoon wave as read with the loop and the crossfades of the edit (the
// view edits its played form, mixed): on every channel, the frames after
// the loop's end cut. And the first of the Typhoon's limits a wave as read
// with those loop points breaks.
TyphoonWave keptTyphoonWave(const TyphoonWave& read, const LoopEditor& edit);
TyphoonEncodeResult keptTyphoonLimit(const TyphoonWave& read, LoopPoints points);
