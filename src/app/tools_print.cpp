// Print Library: the catalogue as a plain-text report, LIBRARY.TXT in the
// start directory, 80 columns wide: the tree with every group's comment,
// every file with its size and comment, the totals; sent to the printer
// when the system has one set up.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/tools.h"
#include "library/archiver_runner.h"
#include "library/library.h"
#include "library/program_state.h"
#include "dos/dos.h"
#include "host/keymap.h"
#include "screen/input.h"
#include "windowing/cwindow.h"
#include "windowing/message_box.h"

namespace {

constexpr const char* TITLE = "Print Library";
constexpr const char* REPORT_NAME = "LIBRARY.TXT";
constexpr std::size_t WIDTH = 80;
// The fewest columns a comment is given beside what it belongs to; with
// less room it goes on the lines below, from this column.
constexpr std::size_t COMMENT_ROOM = 24;
constexpr std::size_t GROUP_NAME_COLUMNS = 10;

// The report's lines, each of code page 437 characters one column wide,
// written out in UTF-8.
class Report {
public:
    explicit Report(std::FILE* out) : out_(out) {}
    void line(const std::string& cells) {
        std::string text = platform::utf8From437(cells);
        // No blanks at the line's end.
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text += '\n';
        if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    std::FILE* out_;
    bool ok_ = true;
};

// The comment's words in lines of at most width characters; a word longer
// than a line is cut.
std::vector<std::string> wrap(const char* comment, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = comment; *p;) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        std::string word(p, std::size_t(end - p));
        p = end;
        if (word.empty()) break;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        while (word.size() > width) {
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
            }
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// What something is, and its comment from the column on, wrapped within the
// page.
void withComment(Report& report, const std::string& what, std::size_t column, const char* comment) {
    if (column < what.size() + 1) column = what.size() + 1;
    std::vector<std::string> lines;
    if (comment && *comment) {
        if (WIDTH - std::min(column, WIDTH) < COMMENT_ROOM) {
            report.line(what);
            column = WIDTH - COMMENT_ROOM * 2;
            lines = wrap(comment, WIDTH - column);
            for (const std::string& line : lines) report.line(std::string(column, ' ') + line);
            return;
        }
        lines = wrap(comment, WIDTH - column);
    }
    if (lines.empty()) {
        report.line(what);
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = i == 0 ? what : "";
        text.resize(column, ' ');
        report.line(text + lines[i]);
    }
}

std::string cutName(const char* name, std::size_t room) {
    std::string text = name;
    if (text.size() > room) text.resize(room);
    return text;
}

void reportChain(Report& report, const LibraryNode* first, std::size_t depth) {
    // The deepest trees keep some room for their names.
    const std::size_t indent = std::min<std::size_t>(depth * 2, WIDTH / 2);
    for (const LibraryNode* node = first; node; node = node->next) {
        const std::string pad(indent, ' ');
        if (node->kind() == NODE_DIRECTORY) {
            const auto* directory = static_cast<const DirectoryNode*>(node);
            std::string what = pad + node->name + "\\";
            if (directory->unreadable) {
                withComment(report, what + " !", 0, directory->failure);
            } else {
                report.line(what);
            }
            reportChain(report, node->child, depth + 1);
            continue;
        }
        const auto* group = static_cast<const GroupNode*>(node);
        std::string what = pad + group->name;
        if (group->unreadable) what += " !";
        withComment(report, what, indent + GROUP_NAME_COLUMNS, group->unreadable ? group->failure : group->comment);
        for (const LibraryNode* child = node->child; child; child = child->next) {
            const auto* file = static_cast<const FileNode*>(child);
            char size[16];
            std::snprintf(size, sizeof size, "%6dk", int(file->sizeK));
            std::string name = cutName(file->name, 12);
            name.resize(12, ' ');
            withComment(report, pad + "    " + name + size, indent + 4 + 12 + 7 + 2, file->comment);
        }
    }
}

// The system's default printer, from "lpstat -d" ("system default
// destination: NAME"); false when there is none or no lp to send to.
bool defaultPrinter(std::string& name) {
    if (dos::findProgram("LP.EXE").empty() || dos::findProgram("LPSTAT.EXE").empty()) return false;
    const char* arguments[] = {"-d", nullptr};
    if (runArchiver(false, "LPSTAT.EXE", arguments) != 0) return false;
    std::FILE* out = dos::openFile(startDirectoryFile("stdout.fil"), "r");
    if (!out) return false;
    char line[256];
    bool found = false;
    const char label[] = "system default destination:";
    while (!found && std::fgets(line, sizeof line, out)) {
        line[std::strcspn(line, "\r\n")] = 0;
        const char* at = std::strstr(line, label);
        if (!at) continue;
        at += sizeof label - 1;
        while (*at == ' ') ++at;
        name = at;
        found = !name.empty();
    }
    std::fclose(out);
    return found;
}

}  // namespace

bool writeLibraryReport(std::FILE* out) {
    Report report(out);
    report.line(std::string("Library ") + library.path);
    report.line("");
    reportChain(report, library.firstNode, 0);
    report.line("");
    char totals[96];
    std::snprintf(totals, sizeof totals, "Total %ld Files %ldk/%ldk", long(library.fileCount),
                  long(library.totalFileK), long(library.totalArchiveK));
    report.line(totals);
    return report.ok();
}

void printLibraryCommand(Window* window, uint16_t) {
    if (!window) return;
    const std::string where = startDirectoryFile(REPORT_NAME);
    selectPointer(POINTER_BUSY);
    std::FILE* out = where.empty() ? nullptr : dos::openFile(where.c_str(), "w");
    bool written = out && writeLibraryReport(out);
    if (out && std::fclose(out) != 0) written = false;
    if (!written) {
        selectPointer(POINTER_ARROW);
        const std::string text = "LIBRARY.TXT cannot be written\n" + std::string(dos::lastError());
        titledMessageBox(TITLE, text.c_str(), ICON_EXCLAMATION, MB_OK);
        return;
    }
    std::string text = "Written to " + where;
    std::string printer;
    if (defaultPrinter(printer)) {
        // lp is a program of the host: it is given the host's name of the
        // file.
        std::string hostPath;
        dos::resolve(where.c_str(), hostPath);
        const char* arguments[] = {hostPath.c_str(), nullptr};
        const int16_t status = runArchiver(false, "LP.EXE", arguments);
        if (status == 0) {
            text += "\nand sent to the printer " + printer;
        } else {
            const char* reason = archiverMessage();
            text += "\nnot printed: lp status " + std::to_string(status) + (*reason ? ", " : "") + reason;
        }
    } else {
        text += "\n(no printer set up)";
    }
    selectPointer(POINTER_ARROW);
    titledMessageBox(TITLE, text.c_str(), ICON_NONE, MB_OK);
}
