/*
 * Turns the bytes of one Typhoon file, and what its group holds, into plain lines of text and
 * shows them in a modal window with two lists. typhoonObjectPreview takes the file out of its
 * archive, then reads the group's Typhoon files; objectViewTexts makes the heading, facts,
 * problems and references from them; objectViewWindow draws the result. The texts are built
 * without touching screen or disk here, so the three steps share no state beyond their arguments.
 * A failure on the file itself ends the command, while a failure on the group only becomes a line
 * in the problems.
 */
#include "preview/object_view.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "dos/dos.h"
#include "dos/dos_scratch.h"
#include "library/group_archive.h"
#include "library/library.h"
#include "library/typhoon_group.h"
#include "preview/preview_internal.h"
#include "screen/input.h"
#include "screen/text.h"
#include "windowing/cwindow.h"
#include "wave/wave_name.h"
#include "windowing/message_box.h"

namespace {

constexpr uint8_t LIST_PROBLEMS = 1;
constexpr uint8_t LIST_REFERENCES = 2;
constexpr uint8_t CONTROL_OK = 3;

// Cells of the interior.
constexpr uint8_t TEXT_COLUMN = 1, TEXT_WIDTH = 66;
constexpr uint8_t FACTS_ROW = 1;
constexpr uint8_t PROBLEMS_ROW = 7, PROBLEMS_ROWS = 4;
constexpr uint8_t REFERENCES_ROW = 13, REFERENCES_ROWS = 10;
// Also the width the problems are wrapped to, so a change here moves the line breaks along with
// the field.
constexpr uint8_t LIST_WIDTH = 64;
constexpr uint8_t OK_COLUMN = 30, OK_ROW = 25;

const char PROBLEMS_LABEL[] = "What Is Wrong :";
// The titles begin at columns 0, 10, 20 and 30, where the format of a reference line puts name,
// id, disk and file: each of the first three is 8 wide with two spaces after it. Change both
// together.
const char REFERENCES_LABEL[] = "Refers To Id        Disk      In the Group";

// A 720K disk's room for files: 713 clusters of 1024 bytes.
constexpr long DISK_CLUSTERS = 713;

// Declared apart from its body because GCC takes this attribute on a declaration, not on a
// definition; with it the compiler checks the arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 199 characters. Text that can grow long, such as the comment, the chunk
// list or the missing names, is therefore joined on with + and not passed through here.
std::string format(const char* pattern, ...) {
    char line[200];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(line, sizeof line, pattern, args);
    va_end(args);
    return line;
}

// Lets a kind's name stand in mid-sentence. Only A to Z change; other bytes stay as they are.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}



// Expects the file and comment facts to be in place already and adds the third. An empty string
// from filterTableProblem means the table is good, and that one answer picks the wording of both
// the fact and the problem line.
void filterTableTexts(ObjectViewTexts& texts, const std::string& file, const std::vector<uint8_t>& bytes) {
    // A filter table holds no name of its own: its file's is all there is.
    texts.heading = "Filter table : " + namePart(file);
    const std::string problem = filterTableProblem(bytes.data(), bytes.size());
    texts.facts.push_back(problem.empty() ? format("%d kernels of %zu bytes after LM8953", TYPHOON_FILTER_KERNELS,
                                                   TYPHOON_FILTER_KERNEL_SIZE)
                                          : "Not a filter table as the notes describe one");
    texts.problems.push_back(problem.empty() ? "Nothing: 4,096 bytes, LM8953, ten zeros and its kernels"
                                             : "Not a filter table: " + problem);
    texts.references.push_back("A filter table refers to nothing");
}

}  // namespace

ObjectViewTexts objectViewTexts(const std::string& file, int16_t sizeK, const std::string& comment,
                                const std::vector<uint8_t>& bytes, const std::vector<TyphoonItem>& items, bool groupRead,
                                const std::vector<std::string>& names, const std::vector<int16_t>& sizesK) {
    ObjectViewTexts texts;
    // The size is held signed but shown unsigned: a stored -25536 reads as 40000kb.
    texts.facts.push_back(format("File : %s   Size : %ukb", file.c_str(), unsigned(uint16_t(sizeK))));
    texts.facts.push_back("Comment : " + comment);
    const TyphoonKind named = typhoonKindOfName(file.c_str());
    if (named == TYPHOON_FILTER_TABLE) {
        filterTableTexts(texts, file, bytes);
        return texts;
    }

    TyphoonObject object;
    const TyphoonObjectRead read = readTyphoonObject(bytes.data(), bytes.size(), object);
    // The FORM outranks the file name. A file named .P## whose FORM is a voice is headed as a
    // voice, has its references resolved as a voice's, and gets a problem line about the mismatch;
    // the name decides only when the FORM gives no known kind.
    const TyphoonKind kind = object.kind != TYPHOON_NO_KIND ? object.kind : named;
    texts.heading = std::string(typhoonKindText(kind)) + " : " +
                    (object.hasName ? printableName(object.name) : "(its name was not found in the file)");
    // Without a FORM there is no id, chunk or reference to report, so the heading set above is
    // replaced by one from the file's name and the rest is skipped.
    if (read == TYPHOON_OBJECT_NOT_FORM) {
        texts.heading = std::string(typhoonKindText(named)) + " : " + namePart(file) + " (its file's name)";
        texts.problems.push_back("Not an IFF FORM: no Typhoon " + lower(typhoonKindText(named)));
        texts.references.push_back("Nothing could be read of what it refers to");
        return texts;
    }
    texts.facts.push_back(object.hasId ? format("Id : %08X", unsigned(object.id)) : "Id : not found in the file");
    std::string chunks = "FORM " + chunkIdText(object.formType) + " holds :";
    // Appended a piece at a time: GCC 12 sees an overlap in " " + text once
    // inlined, and the release build takes warnings as errors.
    for (const TyphoonChunk& chunk : object.chunks) {
        chunks += ' ';
        chunks += chunkIdText(chunk.id);
    }
    if (object.chunks.empty()) chunks += " nothing";
    texts.facts.push_back(chunks);

    if (read == TYPHOON_OBJECT_CUT) texts.problems.push_back("The file ends before its FORM does: read as far as it goes");
    if (object.kind == TYPHOON_NO_KIND)
        texts.problems.push_back("Its FORM is of type " + chunkIdText(object.formType) + ", none of the Typhoon's objects");
    else if (object.kind != named)
        texts.problems.push_back(std::string("Its FORM makes it a ") + lower(typhoonKindText(object.kind)) +
                                 ", its file's name a " + lower(typhoonKindText(named)));
    // Where the FORM keeps these is this program's reading: a file laid
    // out otherwise says which was not found.
    if (!object.hasName) texts.problems.push_back("No NAME chunk: its own name was not found");
    if (!object.hasId) texts.problems.push_back("No Typhoon APPL block: its id was not found");
    if (!object.hasReferences) texts.problems.push_back("No REFS chunk: what it refers to was not found");
    if (object.referenceBytesLeft)
        texts.problems.push_back(format("Its REFS chunk holds %zu bytes after its last whole reference",
                                        object.referenceBytesLeft));

    std::vector<std::string> missing;
    for (const TyphoonReference& reference : object.references) {
        bool byName = false;
        const int found = groupRead ? resolveTyphoonReference(reference, kind, items, byName) : -1;
        std::string held = !groupRead   ? "not known"
                           : found < 0 ? "not in the group"
                                       : items[std::size_t(found)].file + (byName ? ", by name" : "");
        // Collected only when the group was read; otherwise an archive that failed to open would
        // make its files look absent.
        if (groupRead && found < 0) missing.push_back(printableName(reference.name));
        texts.references.push_back(format("%-8s  %08X  %-8s  %s", printableName(reference.name).c_str(),
                                          unsigned(reference.id),
                                          reference.diskKnown ? printableName(reference.disk).c_str() : "unknown",
                                          held.c_str()));
    }
    if (object.hasReferences && object.references.empty()) texts.references.push_back("It refers to nothing");
    if (!object.hasReferences) texts.references.push_back("No references were found in the file");

    const std::size_t count = object.references.size();
    // An unread group matters only if there is something to look up in it: an object without
    // references draws no complaint.
    if (!groupRead && count) {
        texts.problems.push_back("The group's files could not be read: what it holds is not known");
    } else if (!missing.empty()) {
        std::string list;
        for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
        texts.problems.push_back(format("Not in the group: %zu of the %zu it refers to: ", missing.size(), count) + list);
    }
    // What goes with it onto a disk: it and what it refers to, through
    // their references too.
    long clusters = 0;
    std::size_t files = 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!dos::sameName(items[i].file.c_str(), file.c_str())) continue;
        const std::vector<std::size_t> unit = typhoonUnit(i, items);
        files = unit.size();
        // A file takes up at least one cluster, so a size of 0, which sizeKOf also gives for a
        // name it does not find, counts as 1. Files of 400K and 313K come to 713 and still pass
        // the test below; 1K more is reported.
        for (std::size_t u : unit) clusters += std::max<long>(1, sizeKOf(items[u].file, names, sizesK));
        break;
    }
    if (clusters > DISK_CLUSTERS)
        texts.problems.push_back(format("With its %zu files, at least %ldk: more than one 720K disk holds", files,
                                        clusters));
    // Must come after all the checks, since an empty list is what shows that none of them found
    // anything.
    if (texts.problems.empty())
        texts.problems.push_back(count ? format("Nothing: the group holds all it refers to, %zu %s in all", files,
                                                files == 1 ? "file" : "files")
                                       : std::string("Nothing: it refers to nothing"));
    // Wrapped last, because one problem may become several lines and the test above asks for none
    // at all.
    texts.problems = wrapped(texts.problems, LIST_WIDTH);
    return texts;
}

// The list fields take arrays of writable char pointers, so the const texts are copied and the
// pointers aim into the copies. The copies, counts and selections are declared before the window
// and so outlive it; adding to or changing the strings once the pointers are taken could leave
// these dangling.
void objectViewWindow(const ObjectViewTexts& texts) {
    selectPointer(POINTER_ARROW);
    std::vector<std::string> lists[2] = {texts.problems, texts.references};
    std::vector<char*> items[2];
    int16_t counts[2], current[2];
    for (int i = 0; i < 2; ++i) {
        for (std::string& line : lists[i]) items[i].push_back(line.data());
        counts[i] = int16_t(std::min<std::size_t>(items[i].size(), INT16_MAX));
        // The selection counts from 1, with 0 for a list that has no lines.
        current[i] = counts[i] > 0 ? 1 : 0;
    }
    Window window(OBJECT_VIEW_COLUMN, OBJECT_VIEW_ROW, OBJECT_VIEW_WIDTH, OBJECT_VIEW_HEIGHT, OBJECT_VIEW_TITLE,
                  WF_FRAMED | WF_MODAL, 60);
    hidePointer();
    drawStringN(uint8_t(window.column + TEXT_COLUMN), window.row, texts.heading.c_str(), TEXT_WIDTH, 0, 0);
    // At most four facts fit, on rows 1 to 4 between the heading and the problems. A Typhoon
    // object with a FORM fills all four: file, comment, id and chunks.
    for (std::size_t i = 0; i < texts.facts.size() && i < 4; ++i)
        drawStringN(uint8_t(window.column + TEXT_COLUMN), uint8_t(window.row + FACTS_ROW + i), texts.facts[i].c_str(),
                    TEXT_WIDTH, 10, 0);
    showPointer();
    window.addListField(LIST_PROBLEMS, TEXT_COLUMN, PROBLEMS_ROW, PROBLEMS_LABEL, LIST_WIDTH, PROBLEMS_ROWS,
                        items[0].data(), &counts[0], &current[0]);
    window.addListField(LIST_REFERENCES, TEXT_COLUMN, REFERENCES_ROW, REFERENCES_LABEL, LIST_WIDTH, REFERENCES_ROWS,
                        items[1].data(), &counts[1], &current[1]);
    window.addButton(CONTROL_OK, OK_COLUMN, OK_ROW, "  &OK  ");
    window.waitFor(CONTROL_OK);
}

// Returns without a word when group or file is null. The file is read first and on its own, so
// that its failure can be told from the group's.
void typhoonObjectPreview(const GroupNode* group, const FileNode* file) {
    if (!group || !file) return;
    const std::vector<std::string> names = group->fileNames();
    const std::vector<int16_t> sizesK = group->fileSizesK();
    selectPointer(POINTER_BUSY);
    std::vector<std::vector<uint8_t>> contents;
    std::vector<bool> had;
    const bool ran = readGroupFiles(group, {file->name}, contents, had);
    if (!ran || !had[0]) {
        selectPointer(POINTER_ARROW);
        messageBox(30, 6, 1, "TRANSFER FAILED", MB_OK);
        return;
    }
    std::vector<TyphoonItem> items;
    bool groupRead = true;
    // A filter table refers to nothing, so the group is not read for it; objectViewTexts returns
    // before it looks at items or groupRead.
    if (typhoonKindOfName(file->name) != TYPHOON_FILTER_TABLE) {
        const GroupArchive archive(library, group);
        dos::ScratchFolder scratch(dos::ScratchUse::Preview);
        // Failure here does not stop the view: it opens with its references marked as not known.
        // The scratch folder's scope ends with this block, before the window waits for the user.
        groupRead = archive.locatedFromAnyDrive() && readTyphoonGroup(archive, scratch, names, items);
    }
    selectPointer(POINTER_ARROW);
    objectViewWindow(objectViewTexts(file->name, file->sizeK, file->comment.c_str(), contents[0], items, groupRead, names, sizesK));
}
