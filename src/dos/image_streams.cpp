// Files of an image drive opened as streams and handles: a stream reads the
// file as it was when opened, from memory, and a stream that was written
// goes back whole, in one change of the image, when it is closed; a handle
// reads the bytes from memory.
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/image_drive.h"

namespace dos::detail {
namespace {

struct StreamCookie {
    int drive = -1;
    std::string path;  // the path on the drive, for the write back
    std::vector<uint8_t> data;
    std::size_t position = 0;
    bool writable = false;
    bool dirty = false;
};

ssize_t streamRead(void* cookie, char* buffer, std::size_t size) {
    auto* c = static_cast<StreamCookie*>(cookie);
    std::size_t take = c->position >= c->data.size() ? 0 : std::min(size, c->data.size() - c->position);
    std::memcpy(buffer, c->data.data() + c->position, take);
    c->position += take;
    return ssize_t(take);
}

ssize_t streamWrite(void* cookie, const char* buffer, std::size_t size) {
    auto* c = static_cast<StreamCookie*>(cookie);
    if (!c->writable) return -1;
    if (c->position + size > LARGEST_IMAGE) {
        errno = ENOSPC;
        return -1;
    }
    if (c->data.size() < c->position + size) c->data.resize(c->position + size);
    std::memcpy(c->data.data() + c->position, buffer, size);
    c->position += size;
    c->dirty = true;
    return ssize_t(size);
}

int streamSeek(void* cookie, off64_t* offset, int whence) {
    auto* c = static_cast<StreamCookie*>(cookie);
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off64_t(c->position) : off64_t(c->data.size());
    off64_t target = base + *offset;
    if (target < 0) return -1;
    c->position = std::size_t(target);
    *offset = target;
    return 0;
}

int streamClose(void* cookie) {
    std::unique_ptr<StreamCookie> c(static_cast<StreamCookie*>(cookie));
    if (!c->dirty) return 0;
    const std::string path = std::string(1, char('A' + c->drive)) + ":" + c->path;
    const int error = writeWholeFile(path.c_str(), c->data.data(), c->data.size());
    if (error == 0) return 0;
    errno = error;
    return -1;
}

}  // namespace

std::FILE* openImageStream(int number, const char* path, const std::vector<uint8_t>& data, bool exists,
                           const char* mode) {
    const bool reading = mode[0] == 'r', update = std::strchr(mode, '+') != nullptr;
    auto cookie = std::make_unique<StreamCookie>();
    cookie->drive = number;
    cookie->path = path;
    cookie->writable = !reading || update;
    if (mode[0] != 'w') cookie->data = data;
    if (mode[0] == 'a') cookie->position = cookie->data.size();
    // A file that is made but never written is there afterwards all the same.
    cookie->dirty = mode[0] == 'w' || (mode[0] == 'a' && !exists);
    cookie_io_functions_t functions = {streamRead, streamWrite, streamSeek, streamClose};
    std::FILE* stream = ::fopencookie(cookie.get(), mode, functions);
    if (stream) cookie.release();
    return stream;
}

int memoryHandle(const std::vector<uint8_t>& data) {
    int fd = ::memfd_create("image-file", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (!data.empty() && ::write(fd, data.data(), data.size()) != ssize_t(data.size())) {
        const int error = errno;
        ::close(fd);
        errno = error ? error : EIO;
        return -1;
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace dos::detail
