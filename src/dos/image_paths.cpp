// DOS paths walked on a FAT12 image, part by part, names compared without
// regard to case and "." and ".." taken as DOS takes them.
#include "dos/image_paths.h"

#include "dos/dos_internal.h"

namespace dos::detail {

// Resolves a path against the image's root or the current directory into a chain of parent
// directories plus a last name, looked up but allowed to be missing. directoryOf then turns that
// result into the cluster of the directory it names.
bool walk(const fat12::Image& image, const std::vector<std::string>& here, const char* path, Walk& w) {
    w = Walk{};
    if (!path) return false;
    const bool absolute = *path == '\\' || *path == '/';
    const std::vector<std::string> parts = pathParts(path);
    if (!absolute) {
        for (const std::string& name : here) {
            fat12::Entry e;
            if (!image.find(w.directory(), name.c_str(), e) || !e.isDirectory()) {
                // One stale name drops the whole chain, not just the names after it.
                w.chain.clear();  // gone: the root is left
                break;
            }
            w.chain.emplace_back(e.cluster, e.shownName());
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        const bool last = i + 1 == parts.size();
        if (name == ".") continue;
        if (name == "..") {
            // At the root ".." stays there; as the last part it leaves w.name empty.
            if (!w.chain.empty()) w.chain.pop_back();
            continue;
        }
        if (name.find_first_of("*?") != std::string::npos) return false;
        fat12::Entry e;
        bool found = image.find(w.directory(), name.c_str(), e);
        // For "SUB\\NEW.TXT" SUB must be a directory and joins the chain, while NEW.TXT may be
        // absent: still true, with exists false.
        if (last) {
            w.name = name;
            w.exists = found;
            w.entry = e;
        } else {
            if (!found || !e.isDirectory()) return false;
            w.chain.emplace_back(e.cluster, e.shownName());
        }
    }
    return true;
}

bool directoryOf(const Walk& w, uint16_t& cluster) {
    // No last name, as after "SUB\\.": the chain itself is the answer.
    if (w.name.empty()) {
        cluster = w.directory();
        return true;
    }
    if (!w.exists || !w.entry.isDirectory()) return false;
    cluster = w.entry.cluster;
    return true;
}

}  // namespace dos::detail
