#pragma once
// Audio files on their way into and out of the library: an audio file chosen
// for import is made into a TX16W wave first (rate and dither asked once per
// import), and "Export as WAV" writes waves out as 16-bit WAV files with
// their loops.

#include <cstdint>

#include "wave/convert.h"

class Window;
class Library;
class GroupNode;

// True when drive:name is an audio file for the import to convert: not a
// TX16W wave, and of a format libsndfile knows (whether or not it can
// decode this one).
bool isAudioFile(char drive, const char* name);

// The conversion dialog: the TX16W rate (33 kHz preselected, 50 kHz,
// 16 kHz) and dither (on). false when cancelled.
bool askConversion(ConvertOptions& options);

// Converts drive:name into a wave named after it (the lowest wave number the
// group does not use) and adds that to the group's archive and files. A file
// that cannot become a wave (too long, a loop too short, undecodable, no
// number free) is said and skipped: true, so the import goes on. false when
// the import must stop (the archiver failed).
bool importAudioFile(Library& library, GroupNode* group, char drive, const char* name,
                     const ConvertOptions& options);

// "Export as WAV": the current file (file list) or the current group
// (directory list), or, when files are tagged, the tagged files of the
// current group (file list) or of the whole library (directory list), each
// wave written to the chosen drive as NAME.WAV.
void exportWavCommand(Window* window, uint16_t code);
void exportWavCommand(Window& window, uint16_t code);
