/*
 * Keeps a tree of directories, groups and files, linked through next, prev and child, and turns it
 * into two tables of display lines. buildDirectoryList numbers the tree in pre-order below "Root",
 * and buildFileList shows one group's files; the lookups turn such line numbers back into nodes.
 * Two flags tell whether the node tables behind the lines still match the tree: a change of the
 * tree clears them, and the lookups then walk the tree itself. Tagging writes its marks straight
 * into finished lines, so the formatters and the mark writers must agree on columns. Running
 * totals of sizes and tags are adjusted by differences, not summed again.
 */
#include "library/library.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "typhoon/typhoon_object.h"

// Its four line and node tables hold 32767 pointers each, about 1 MB with 8-byte pointers, so an
// instance belongs in static storage rather than on the stack.
Library library;

namespace {

// Line 1 of the directory list; never released.
char ROOT_LINE[] = "Root";

// Cuts what does not fit and takes a null source as empty. size must be at least 1, since size - 1
// would wrap around at 0.
void copyText(char* to, std::size_t size, const char* from) {
    std::size_t length = from ? std::strlen(from) : 0;
    if (length >= size) length = size - 1;
    if (length) std::memcpy(to, from, length);
    to[length] = 0;
}

bool isDirectory(const LibraryNode* node) { return node->kind() == NODE_DIRECTORY; }

// Indentation and tree mark of a directory or group line, then the name.
// Returns the line's length so far; line may be null to only measure.
std::size_t treeLine(char* line, const char* name, int depth) {
    std::size_t length = 0;
    // Depths 0 and 1 both indent by one space, but depth 0 gets no mark. So the name starts at
    // column 1 at depth 0, at 3 at depth 1 (1 space, 2 marks) and at 7 at depth 2 (5 spaces, 2
    // marks).
    std::size_t spaces = depth <= 0 ? 1 : std::size_t(depth - 1) * 4 + 1;
    if (line) std::memset(line, ' ', spaces);
    length += spaces;
    if (depth > 0) {
        if (line) {
            line[length] = TREE_CORNER;
            line[length + 1] = TREE_STROKE;
        }
        length += 2;
    }
    std::size_t nameLength = std::strlen(name);
    if (line) std::memcpy(line + length, name, nameLength);
    return length + nameLength;
}

// Name split at its first '.'; a name without one has an empty extension.
void splitName(const char* name, char (&base)[NODE_NAME_SIZE], char (&extension)[NODE_NAME_SIZE]) {
    // Only the first dot counts: "A.B.C" gives "A" and "B.C". The base is copied without a bound,
    // so name must be shorter than NODE_NAME_SIZE, as a node's own name is.
    const char* dot = std::strchr(name, '.');
    std::size_t baseLength = dot ? std::size_t(dot - name) : std::strlen(name);
    std::memcpy(base, name, baseLength);
    base[baseLength] = 0;
    copyText(extension, sizeof extension, dot ? dot + 1 : "");
}

// Walks the directory list's nodes in pre-order, not into groups; visit
// returns true to stop. Returns the node it stopped at, or none.
template <typename Visit>
LibraryNode* walkDirectoryList(LibraryNode* first, int depth, Visit& visit) {
    for (LibraryNode* node = first; node; node = node->next) {
        if (visit(node, depth)) return node;
        // Looking at the first child is enough to stay out of groups, because files are not mixed
        // with other kinds under one node. The recursion goes as deep as the directories are
        // nested; siblings are handled by the loop.
        if (node->child && node->child->kind() != NODE_FILE) {
            if (LibraryNode* found = walkDirectoryList(node->child, depth + 1, visit)) return found;
        }
    }
    return nullptr;
}

}  // namespace

// Zero and negative sizes also give 1. 2047 bytes give 1, 2048 give 2, and 33554432 bytes would be
// 32768 and are held at 32767.
int16_t bytesToSizeK(int64_t bytes) {
    if (bytes < 1024) return 1;
    int64_t k = bytes / 1024;
    return k > SIZE_K_MAX ? SIZE_K_MAX : int16_t(k);
}

// The copy is made before the old text is deleted, so a failure loses nothing and text may even
// point into the old text. Length 0 stores a null pointer, which is what empty() tests.
bool NodeText::assign(const char* text, std::size_t length) {
    char* copy = nullptr;
    if (length > 0) {
        copy = new (std::nothrow) char[length + 1];
        if (!copy) return false;
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    delete[] text_;
    text_ = copy;
    return true;
}

bool NodeText::assign(const char* text) { return assign(text, text ? std::strlen(text) : 0); }

LibraryNode::LibraryNode(const char* nodeName) { copyText(name, sizeof name, nodeName); }

DirectoryNode::DirectoryNode(const char* nodeName, DirectoryNode* parentDirectory)
    : LibraryNode(nodeName), parent(parentDirectory) {}

// Measures with a null line first, then writes. Both treeLine calls must get the same name and
// depth, or the buffer would not match the length.
bool DirectoryNode::formatLine(char** out, int depth) {
    std::size_t length = treeLine(nullptr, name, depth);
    const std::size_t extra = unreadable ? 2 : 0;
    char* line = new (std::nothrow) char[length + extra + 1];
    *out = line;
    if (!line) return false;
    treeLine(line, name, depth);
    if (unreadable) {
        line[length] = ' ';
        line[length + 1] = UNREADABLE_MARK;
    }
    line[length + extra] = 0;
    return true;
}

// A size of 0 is stored as 1, the same rule setArchiveSize applies, so later differences against
// sizeK stay consistent with the totals.
GroupNode::GroupNode(const char* nodeName, DirectoryNode* parentDirectory, int16_t size)
    : LibraryNode(nodeName), sizeK(size == 0 ? 1 : size), parent(parentDirectory) {}

std::vector<std::string> GroupNode::fileNames() const {
    std::vector<std::string> names;
    for (const LibraryNode* node = child; node; node = node->next) names.emplace_back(node->name);
    return names;
}

std::vector<int16_t> GroupNode::fileSizesK() const {
    std::vector<int16_t> sizes;
    // The cast holds because a group's children are files; a node of another kind put under a
    // group would be misread here.
    for (const LibraryNode* node = child; node; node = node->next)
        sizes.push_back(static_cast<const FileNode*>(node)->sizeK);
    return sizes;
}

bool GroupNode::formatLine(char** out, int depth) {
    std::size_t length = treeLine(nullptr, name, depth);
    char* line = new (std::nothrow) char[length + 3];
    *out = line;
    if (!line) return false;
    treeLine(line, name, depth);
    // Kept for writeDirectoryMark, which later changes the tag in place. At depth 1 the name
    // "PADS" ends at 1 + 2 + 4 = 7, so the tag mark is at column 7 and the arrow at 8.
    markColumn = uint16_t(length);
    line[length] = tagged ? TAG_MARK : ' ';
    line[length + 1] = unreadable ? UNREADABLE_MARK : GROUP_ARROW;
    line[length + 2] = 0;
    return true;
}

// The fixed parts take 15 + 4 + 3 = 22 characters, so an 8-character name leaves 127 - 30 = 97. A
// name has at most 12 characters, so the subtraction cannot wrap.
std::size_t GroupNode::commentRoom() const {
    // "Searching ZIP: NAME.ZIP - " and the comment.
    const std::size_t before = std::strlen("Searching ZIP: ") + std::strlen(name) +
                               std::strlen(".ZIP") + std::strlen(" - ");
    return LISTING_LINE_LENGTH - before;
}

FileNode::FileNode(const char* nodeName, int16_t size)
    : LibraryNode(nodeName), sizeK(size == 0 ? 1 : size) {}

// Mirrors the "%-8s %3s%c" at the start of formatLine's format, where the widths are minimums:
// "README.TXT" gives 8 + 1 + 3 = 12, a 9-character base with the same extension 13. A change to
// one needs the same change to the other.
uint16_t FileNode::markColumn() const {
    char base[NODE_NAME_SIZE], extension[NODE_NAME_SIZE];
    splitName(name, base, extension);
    std::size_t baseWidth = std::strlen(base) > 8 ? std::strlen(base) : 8;
    std::size_t extensionWidth = std::strlen(extension) > 3 ? std::strlen(extension) : 3;
    return uint16_t(baseWidth + 1 + extensionWidth);
}

bool FileNode::formatLine(char** out, int) {
    char base[NODE_NAME_SIZE], extension[NODE_NAME_SIZE];
    splitName(name, base, extension);
    char mark = tagged ? TAG_MARK : ' ';
    // The Typhoon's files say what they are before their comment: "Typhoon
    // wave", or an object's kind and its own name ("Voice \"PAD 1\"").
    std::string kind;
    if (const TyphoonKind k = typhoonKindOfName(name); k == TYPHOON_WAVE) {
        kind = "Typhoon wave";
    } else if (k != TYPHOON_NO_KIND) {
        kind = typhoonKindText(k);
        if (!typhoonName.empty()) kind += " \"" + printableName(typhoonName.c_str()) + "\"";
    }
    // The separator is added only between a kind and a comment, so neither of them alone carries a
    // stray colon.
    if (!kind.empty()) kind += comment.empty() ? "" : ": ";
    // This first call only measures. The second must keep the same format and arguments, or the
    // line would be cut to the wrong length.
    int length = std::snprintf(nullptr, 0, "%-8s %3s%c%3dk %s%s", base, extension, mark, int(sizeK), kind.c_str(),
                               comment.c_str());
    char* line = length < 0 ? nullptr : new (std::nothrow) char[std::size_t(length) + 1];
    *out = line;
    if (!line) return false;
    std::snprintf(line, std::size_t(length) + 1, "%-8s %3s%c%3dk %s%s", base, extension, mark, int(sizeK),
                  kind.c_str(), comment.c_str());
    return true;
}

Library::Library() = default;

Library::~Library() { reset(); }

// Loops over siblings and recurses only into children, so a long chain does not deepen the stack.
// next is read before the node is deleted. Neither the totals nor links from outside the chain are
// adjusted; that is the caller's part.
void Library::releaseChain(LibraryNode* first) {
    while (first) {
        LibraryNode* next = first->next;
        releaseChain(first->child);
        // buildFileList and the tag methods compare against this pointer, and a new group could be
        // given the freed address and pass for the old one.
        if (first == fileListGroup) fileListGroup = nullptr;
        delete first;
        first = next;
    }
}

void Library::releaseDirectoryLines() {
    for (int i = 0; i < directoryLineCount; ++i) {
        // ROOT_LINE is a static array and must not reach delete[]. Slots left null by a failed
        // line are fine there.
        if (directoryLines[i] != ROOT_LINE) delete[] directoryLines[i];
        directoryLines[i] = nullptr;
    }
    directoryLineCount = 0;
    directoryNodesCurrent_ = false;
}

void Library::releaseFileLines() {
    for (int i = 0; i < fileLineCount; ++i) {
        delete[] fileLines[i];
        fileLines[i] = nullptr;
    }
    fileLineCount = 0;
    fileNodeCount_ = 0;
    fileLinesCurrent_ = false;
}

// Empties the tree, lines and totals but leaves path and the cache settings alone. Setting
// awaitingFirst makes the next attachNode start a new top-level chain.
void Library::reset() {
    treeChanged();
    releaseChain(firstNode);
    firstNode = nullptr;
    releaseDirectoryLines();
    releaseFileLines();
    fileListGroup = nullptr;
    totalFileK = 0;
    totalArchiveK = 0;
    fileCount = 0;
    taggedK = 0;
    taggedCount = 0;
    awaitingFirst = 1;
}

void Library::buildDirectoryList() {
    releaseDirectoryLines();
    directoryLines[0] = ROOT_LINE;
    directoryNodes_[0] = nullptr;
    directoryLineCount = 1;
    directoryListCut = false;
    auto visit = [this](LibraryNode* node, int depth) {
        // Tested before the slot is used. Root takes one of the 32767 lines, so at most 32766
        // nodes are listed, and the 16-bit count cannot overflow.
        if (directoryLineCount >= LIBRARY_MAX_LINES) {
            directoryListCut = true;
            return true;
        }
        // A failed line leaves its slot empty and still counts.
        node->formatLine(&directoryLines[directoryLineCount], depth);
        // The node is entered even when its line failed, so line n keeps meaning slot n - 1 in
        // both tables.
        directoryNodes_[directoryLineCount] = node;
        ++directoryLineCount;
        return false;
    };
    walkDirectoryList(firstNode, 0, visit);
    directoryNodesCurrent_ = true;
}

void Library::buildFileList(int line) {
    GroupNode* group = groupAt(line);
    // The same group's lines, with nothing changed since they were made (a
    // tag changes its mark in place): kept, not made again for every file.
    if (group && group == fileListGroup && fileLinesCurrent_) return;
    // This also clears fileLinesCurrent_, so a line that shows no group is worked out afresh on
    // each call; only a finished group list sets the flag again.
    releaseFileLines();
    fileListGroup = group;
    if (!fileListGroup) {
        // A directory that could not be entered says why where its
        // contents would be.
        if (const DirectoryNode* directory = directoryAt(line); directory && directory->unreadable)
            addReasonLine(directory->failure);
        return;
    }
    for (LibraryNode* file = fileListGroup->child; file && fileLineCount < LIBRARY_MAX_LINES;
         file = file->next) {
        file->formatLine(&fileLines[fileLineCount], 0);
        fileNodes_[fileLineCount] = static_cast<FileNode*>(file);
        ++fileLineCount;
    }
    // Taken before the reason line is added, so fileAt does not read a node for a line that has
    // none.
    fileNodeCount_ = fileLineCount;
    // After the files, so that file line k is still the k-th file.
    if (fileListGroup->unreadable) addReasonLine(fileListGroup->failure);
    fileLinesCurrent_ = true;
}

// The line is counted even when its text could not be allocated, leaving an empty slot, as with
// the other lines. False also means a full table, in which case nothing is counted.
bool Library::addReasonLine(const char* reason) {
    if (fileLineCount >= LIBRARY_MAX_LINES) return false;
    static const char prefix[] = "Unreadable: ";
    const std::size_t length = sizeof prefix - 1 + std::strlen(reason);
    char* text = new (std::nothrow) char[length + 1];
    fileLines[fileLineCount++] = text;
    if (!text) return false;
    std::snprintf(text, length + 1, "%s%s", prefix, reason);
    return true;
}

// Lines already made keep their old look; the mark and the reason appear with the next build of
// the lists.
void Library::markUnreadable(GroupNode* group, const char* reason) {
    treeChanged();
    group->unreadable = 1;
    // Without memory for the reason the mark still stands.
    group->failure.assign(reason);
}

void Library::markUnreadable(DirectoryNode* directory, const char* reason) {
    treeChanged();
    directory->unreadable = 1;
    directory->failure.assign(reason);
}

LibraryNode* Library::directoryListNode(int line) const {
    if (line < 2) return nullptr;
    if (directoryNodesCurrent_) return line <= directoryLineCount ? directoryNodes_[line - 1] : nullptr;
    int position = line - 2;
    auto visit = [&position](LibraryNode*, int) { return position-- == 0; };
    return walkDirectoryList(firstNode, 0, visit);
}

GroupNode* Library::groupAt(int line) const {
    LibraryNode* node = directoryListNode(line);
    return node && node->kind() == NODE_GROUP ? static_cast<GroupNode*>(node) : nullptr;
}

DirectoryNode* Library::directoryAt(int line) const {
    LibraryNode* node = directoryListNode(line);
    return node && isDirectory(node) ? static_cast<DirectoryNode*>(node) : nullptr;
}

FileNode* Library::fileAt(int line, int fileLine) const {
    GroupNode* group = groupAt(line);
    if (!group || fileLine < 1) return nullptr;
    // Past the listed files, or for a group not on show, the children are counted off one by one,
    // and a number past the last file ends at null.
    if (group == fileListGroup && fileLinesCurrent_ && fileLine <= fileNodeCount_) return fileNodes_[fileLine - 1];
    LibraryNode* node = group->child;
    for (int i = 1; node && i < fileLine; ++i) node = node->next;
    return node && node->kind() == NODE_FILE ? static_cast<FileNode*>(node) : nullptr;
}

// The line tables may be older than the tree (a line that failed to format,
// or a tree changed since the last build): marks go only where there is a
// line long enough to hold them.
void Library::writeDirectoryMark(int line, const GroupNode* group, char mark) {
    if (line < 1 || line > directoryLineCount) return;
    char* text = directoryLines[line - 1];
    // The length must exceed the column: were they equal, the mark would overwrite the terminator
    // and the text would run on past its end.
    if (text && text != ROOT_LINE && std::strlen(text) > group->markColumn) {
        text[group->markColumn] = mark;
    }
}

void Library::writeFileMark(int fileLine, const FileNode* file, char mark) {
    if (fileLine < 1 || fileLine > fileLineCount) return;
    char* text = fileLines[fileLine - 1];
    uint16_t column = file->markColumn();
    if (text && std::strlen(text) > column) text[column] = mark;
}

void Library::forEachGroup(const std::function<bool(GroupNode*, int)>& visit) const {
    int line = 1;
    auto step = [&](LibraryNode* node, int) {
        // The count comes from the last buildDirectoryList. Before any build it is 0 and no group
        // is visited, so taggedFiles would come back empty too.
        if (++line > directoryLineCount) return true;
        return node->kind() == NODE_GROUP && visit(static_cast<GroupNode*>(node), line);
    };
    walkDirectoryList(firstNode, 0, step);
}

std::vector<GroupFile> Library::taggedFiles() const {
    std::vector<GroupFile> files;
    forEachGroup([&](GroupNode* group, int) {
        for (LibraryNode* node = group->child; node; node = node->next) {
            auto* file = static_cast<FileNode*>(node);
            if (file->tagged) files.push_back({group, file});
        }
        return false;
    });
    return files;
}

void Library::tagGroup(int line, bool tag) {
    if (GroupNode* group = groupAt(line)) tagGroup(group, line, tag);
}

// The group's own mark is set even when it holds no files. group must be the one on that line,
// since the line number decides where the mark is written.
void Library::tagGroup(GroupNode* group, int line, bool tag) {
    group->tagged = tag;
    char mark = tag ? TAG_MARK : ' ';
    writeDirectoryMark(line, group, mark);
    int number = 1;
    for (LibraryNode* node = group->child; node; node = node->next, ++number) {
        FileNode* file = static_cast<FileNode*>(node);
        // Files already in the wanted state are passed over, so they are not counted twice: with
        // files of 10, 20 and 30k and the 20k one tagged, tagging the group adds 40k and 2 files.
        // The loop header still advances number, keeping it on the right file line.
        if (bool(file->tagged) == tag) continue;
        file->tagged = tag;
        if (group == fileListGroup) writeFileMark(number, file, mark);
        if (tag) {
            taggedK += file->sizeK;
            ++taggedCount;
        } else {
            taggedK -= file->sizeK;
            --taggedCount;
        }
    }
}

void Library::tagFile(int line, int fileLine, bool tag) {
    GroupNode* group = groupAt(line);
    FileNode* file = fileAt(line, fileLine);
    if (!group || !file || bool(file->tagged) == tag) return;
    if (tag) {
        taggedK += file->sizeK;
        ++taggedCount;
    } else {
        // A group does not stay tagged once one of its files is untagged. The reverse is not done:
        // tagging the files one by one leaves the group untagged.
        group->tagged = 0;
        writeDirectoryMark(line, group, ' ');
        taggedK -= file->sizeK;
        --taggedCount;
    }
    file->tagged = tag;
    // The file lines belong to the group last listed; another group's lines
    // are not this file's.
    if (group == fileListGroup) writeFileMark(fileLine, file, tag ? TAG_MARK : ' ');
}

namespace {

// Returns size when there is no terminator within it, which the callers take as a buffer that
// cannot be appended to.
std::size_t boundedLength(const char* text, std::size_t size) {
    const void* end = std::memchr(text, 0, size);
    return end ? std::size_t(static_cast<const char*>(end) - text) : size;
}

// Appends text; false, with nothing appended, when it would not fit.
bool appendText(char* buffer, std::size_t size, const char* text, std::size_t length) {
    std::size_t at = boundedLength(buffer, size);
    // The terminator needs a byte too: with size 8 and 4 characters present, 3 more fit and 4 do
    // not.
    if (at == size || at + length >= size) return false;
    std::memcpy(buffer + at, text, length);
    buffer[at + length] = 0;
    return true;
}

}  // namespace

// A null directory ends the recursion and appends nothing. For B inside A the result is "\A\B".
bool Library::appendDirectoryPath(char* buffer, std::size_t size,
                                  const DirectoryNode* directory) const {
    if (!buffer || size == 0) return false;
    std::size_t start = boundedLength(buffer, size);
    if (start == size) return false;
    if (!directory) return true;
    // Ancestors first: one component, then the ones above it, recursively.
    if (!appendDirectoryPath(buffer, size, directory->parent) ||
        !appendText(buffer, size, "\\", 1) ||
        !appendText(buffer, size, directory->name, std::strlen(directory->name))) {
        // Each level cuts back to its own start, so when A fits but B does not, the outermost call
        // removes A again as well.
        buffer[start] = 0;
        return false;
    }
    return true;
}

bool Library::archivePath(char* buffer, std::size_t size, const GroupNode* group) const {
    return group && pathIn(buffer, size, group->parent, group->name);
}

// With path "D:\LIB", directory B inside A and the name "PADS" this appends "D:\LIB\A\B\PADS".
// name is used as given; no extension is added.
bool Library::pathIn(char* buffer, std::size_t size, const DirectoryNode* directory, const char* name) const {
    if (!buffer || size == 0 || !name) return false;
    std::size_t start = boundedLength(buffer, size);
    if (start == size) return false;
    if (!appendText(buffer, size, path, boundedLength(path, sizeof path)) ||
        !appendDirectoryPath(buffer, size, directory) ||
        !appendText(buffer, size, "\\", 1) ||
        !appendText(buffer, size, name, std::strlen(name))) {
        buffer[start] = 0;
        return false;
    }
    return true;
}

// Takes the last node from the caller, so attaching does not walk the chain. A null lastAttached
// must be tested before the comparison with parent: at the top level both are null, and
// parent->child would then go through a null pointer. The totals are not touched.
void Library::attachNode(LibraryNode* node, DirectoryNode* parent, LibraryNode*& lastAttached) {
    treeChanged();
    if (awaitingFirst) {
        firstNode = node;
        awaitingFirst = 0;
    } else if (!lastAttached) {
        // A top-level node with the first one already in: keep the chain
        // rather than lose the node.
        appendNode(nullptr, node);
    } else if (lastAttached == parent) {
        // The first entry of a subdirectory.
        parent->child = node;
    } else {
        lastAttached->next = node;
        node->prev = lastAttached;
    }
    lastAttached = node;
}

void Library::appendNode(LibraryNode* container, LibraryNode* node) {
    treeChanged();
    // link is the address of the pointer to fill, so an empty chain and a filled one end the same
    // way. The walk covers the whole chain for each append.
    LibraryNode** link = container ? &container->child : &firstNode;
    LibraryNode* last = nullptr;
    while (*link) {
        last = *link;
        link = &last->next;
    }
    *link = node;
    node->prev = last;
    node->next = nullptr;
    // Otherwise a later attachNode would take its node for the first one, overwrite firstNode and
    // lose the chain.
    if (!container) awaitingFirst = 0;
}

// container matters only when node is the first of its chain. Clearing both links at the end lets
// the node be appended elsewhere or released.
void Library::unlinkNode(LibraryNode* container, LibraryNode* node) {
    treeChanged();
    LibraryNode*& head = container ? container->child : firstNode;
    if (node->prev) {
        node->prev->next = node->next;
    } else if (head == node) {
        head = node->next;
    }
    if (node->next) node->next->prev = node->prev;
    node->next = nullptr;
    node->prev = nullptr;
}

void Library::releaseNode(LibraryNode* node) {
    if (!node) return;
    treeChanged();
    // Passes the children, not the node itself, since releaseChain would go on to the node's
    // siblings. The node must be unlinked already, or its neighbours would keep pointers to freed
    // memory.
    releaseChain(node->child);
    if (node == fileListGroup) fileListGroup = nullptr;
    delete node;
}

// Changes of the catalogue with their totals.

void Library::count(const LibraryNode* node, bool in) {
    const int32_t sign = in ? 1 : -1;
    switch (node->kind()) {
        case NODE_FILE: {
            const auto* file = static_cast<const FileNode*>(node);
            if (in) ++fileCount;
            else --fileCount;
            totalFileK += sign * file->sizeK;
            if (file->tagged) {
                if (in) ++taggedCount;
                else --taggedCount;
                taggedK += sign * file->sizeK;
            }
            return;
        }
        case NODE_GROUP:
            totalArchiveK += sign * static_cast<const GroupNode*>(node)->sizeK;
            break;
        default:
            break;
    }
    for (const LibraryNode* child = node->child; child; child = child->next) count(child, in);
}

// Once appended, the file is owned by the tree and deleted with it. With a null group nothing is
// taken over, and the file stays the caller's.
void Library::addFile(GroupNode* group, FileNode* file) {
    if (!group || !file) return;
    appendNode(group, file);
    count(file, true);
}

void Library::addNode(DirectoryNode* parent, LibraryNode* node) {
    if (!node) return;
    appendNode(parent, node);
    count(node, true);
}

void Library::removeNode(LibraryNode* container, LibraryNode* node) {
    if (!node) return;
    // Counted while the subtree still exists and before its links change. After releaseNode the
    // caller's pointer is no longer valid.
    count(node, false);
    unlinkNode(container, node);
    releaseNode(node);
}

void Library::setFileSize(FileNode* file, int16_t sizeK) {
    if (!file) return;
    // The size is part of the file's line, so the lines must be made again; the tree's shape is
    // unchanged, so the directory numbering still holds.
    fileLinesCurrent_ = false;
    const int16_t size = sizeK == 0 ? int16_t(1) : sizeK;
    // Uses the old size, so it must come before the assignment: going from 10k to 25k adds 15 to
    // the total, and to taggedK if the file is tagged.
    totalFileK += int32_t(size) - file->sizeK;
    if (file->tagged) taggedK += int32_t(size) - file->sizeK;
    file->sizeK = size;
}

// No flag is cleared here, because a group's line does not show its size.
void Library::setArchiveSize(GroupNode* group, int16_t sizeK) {
    if (!group) return;
    const int16_t size = sizeK == 0 ? int16_t(1) : sizeK;
    totalArchiveK += int32_t(size) - group->sizeK;
    group->sizeK = size;
}
