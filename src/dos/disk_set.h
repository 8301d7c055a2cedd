#pragma once
// The disk-set policy of an image drive mapped to a folder and a pattern
// ("A=/media/stick/DSKA*.IMG"): which images the set holds and in what
// order (the floppy emulators' index order, by the number a name ends in),
// which comes after which, and what a new blank one is called and holds.
// Not for use outside src/dos.
#include <string>
#include <vector>

namespace dos::detail {

class DiskSet {
public:
    // folder: a real host path; pattern: the file names, with wildcards.
    DiskSet(std::string folder, std::string pattern);

    const std::string& folder() const { return folder_; }
    // The set's images, their file names in index order.
    std::vector<std::string> images() const;
    // The name of the image after current (a file name, "" for none) among
    // images; blank when it is no image yet and would be made new.
    std::string following(const std::string& current, const std::vector<std::string>& images, bool& blank) const;
    // Makes a new blank image after the last of images, under the next
    // name nobody has taken: the first image's boot sector and layout (a
    // disk the sampler formatted is the safest model; the Typhoon's system
    // disk is passed over), else the standard 720K, with a volume serial
    // number of its own and a label that tells it apart (a Typhoon disk's
    // of at most eight characters, and one on the first disk of a set too).
    // false when none can be made, problem() then saying why.
    bool addBlank(const std::vector<std::string>& images, std::string& made, bool typhoon);
    // Why the last blank image could not be made; "" when none was asked
    // for since clearProblem.
    const std::string& problem() const { return problem_; }
    void clearProblem() { problem_.clear(); }

private:
    std::string folder_;
    std::string pattern_;
    std::string problem_;
};

}  // namespace dos::detail
