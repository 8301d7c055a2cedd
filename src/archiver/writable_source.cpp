/*
 * Gives libzip a callback-driven source through which it reads an archive from an already open
 * file and writes the changed one to a temporary file in the same directory. One state object
 * carries both sides, with separate read and write positions, so the old data stays readable while
 * the new file grows. A write begins by copying the kept leading bytes, goes on with libzip's
 * writes and seeks, and ends in a commit that renames the result over the path, or in a rollback
 * that drops it.
 */
#include "archiver/writable_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archiver/archive.h"
#include "archiver/libzip_loader.h"
#include "host/host_files.h"

namespace archiver {
namespace {

// Positions are libzip's, from the start of its view (layout.window into
// the file); the file's own are that much further on.
struct ArchiveFile {
    std::string path;
    // Borrowed, so the caller must keep it alive as long as the source; null means there is no
    // archive yet.
    const platform::ReadFile* input = nullptr;
    SourceLayout layout;
    uint64_t inputSize = 0, inputAt = 0;
    platform::ReplacementFile output;
    uint64_t outputSize = 0, outputAt = 0;
    zip_error_t error;
};

// Returns -1 so that a caller can record the error and leave in one statement; libzip fetches the
// details later with ZIP_SOURCE_ERROR.
zip_int64_t failure(ArchiveFile& file, int zipError, int systemError) {
    lz::zip_error_set(&file.error, zipError, systemError);
    return -1;
}

// A new position from a seek request, within 0 .. size.
bool seekTarget(ArchiveFile& file, const void* data, zip_uint64_t length, uint64_t at, uint64_t size,
                uint64_t& target) {
    if (length < sizeof(zip_source_args_seek)) return failure(file, ZIP_ER_INVAL, 0), false;
    zip_source_args_seek args;
    std::memcpy(&args, data, sizeof args);
    // An unknown whence falls into the size branch here and is refused just below, before the base
    // is used.
    int64_t base = args.whence == SEEK_SET ? 0 : args.whence == SEEK_CUR ? int64_t(at) : int64_t(size);
    if (args.whence != SEEK_SET && args.whence != SEEK_CUR && args.whence != SEEK_END)
        return failure(file, ZIP_ER_INVAL, 0), false;
    int64_t result = base + args.offset;
    // The end itself is a valid target: with size 100, SEEK_END and offset 0 gives 100, while
    // SEEK_CUR from 40 with offset -50 gives -10 and is refused. A refusal leaves target unset and
    // the caller's position unmoved.
    if (result < 0 || uint64_t(result) > size) return failure(file, ZIP_ER_INVAL, 0), false;
    target = uint64_t(result);
    return true;
}

zip_int64_t callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    ArchiveFile& file = *static_cast<ArchiveFile*>(user);
    switch (command) {
        case ZIP_SOURCE_OPEN: {
            platform::FileInfo info;
            if (!file.input) return failure(file, ZIP_ER_OPEN, ENOENT);
            if (!file.input->info(info)) return failure(file, ZIP_ER_OPEN, errno);
            // A file no longer than the window reads as empty, instead of the unsigned subtraction
            // wrapping round.
            file.inputSize = info.size > file.layout.window ? info.size - file.layout.window : 0;
            file.inputAt = 0;
            return 0;
        }
        case ZIP_SOURCE_READ: {
            if (file.inputAt >= file.inputSize) return 0;
            uint64_t wanted = std::min<uint64_t>(length, file.inputSize - file.inputAt);
            int64_t n = file.input->readAt(data, std::size_t(wanted), file.inputAt + file.layout.window);
            if (n < 0) return failure(file, ZIP_ER_READ, errno);
            // Advances by what was really read, so a short read continues at the right byte next
            // time.
            file.inputAt += uint64_t(n);
            return n;
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_SEEK: {
            uint64_t target = 0;
            if (!seekTarget(file, data, length, file.inputAt, file.inputSize, target)) return -1;
            file.inputAt = target;
            return 0;
        }
        case ZIP_SOURCE_TELL: return zip_int64_t(file.inputAt);
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) return failure(file, ZIP_ER_INVAL, 0);
            platform::FileInfo info;
            // libzip takes a read error of ENOENT for an archive not there yet.
            if (!file.input) return failure(file, ZIP_ER_READ, ENOENT);
            if (!file.input->info(info)) return failure(file, ZIP_ER_READ, errno);
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            lz::zip_stat_init(st);
            // Worked out afresh rather than taken from inputSize, which is only set by
            // ZIP_SOURCE_OPEN.
            st->size = info.size > file.layout.window ? info.size - file.layout.window : 0;
            st->mtime = time_t(info.modified);
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_BEGIN_WRITE: {
            if (!file.output.create(hostDirectory(file.path), ARCHIVE_TEMPORARY))
                return failure(file, ZIP_ER_TMPOPEN, errno);
            // The data in front of the first entry goes first, as it was.
            const uint64_t keep = file.input ? file.layout.keep : 0;
            std::vector<char> buffer(std::size_t(std::min<uint64_t>(keep, 1 << 16)));
            for (uint64_t at = 0; at < keep;) {
                int64_t n = file.input->readAt(buffer.data(), std::size_t(std::min<uint64_t>(buffer.size(), keep - at)), at);
                // A zero read means the file ended before keep bytes were copied; errno says
                // nothing then, so EIO stands in.
                if (n <= 0) return failure(file, ZIP_ER_READ, n == 0 ? EIO : errno);
                if (!file.output.write(buffer.data(), std::size_t(n))) return failure(file, ZIP_ER_WRITE, errno);
                at += uint64_t(n);
            }
            // The write position must be in libzip's terms too, as it derives the stored offsets
            // from it. With keep 300 and window 100, the file stands at 300 and libzip is told
            // 200.
            file.outputSize = file.outputAt = keep - std::min(keep, file.layout.window);
            return 0;
        }
        case ZIP_SOURCE_WRITE:
            if (!file.output.write(data, std::size_t(length))) return failure(file, ZIP_ER_WRITE, errno);
            file.outputAt += length;
            // Writing over earlier bytes must not shrink the size: at size 500, a seek to 100 and
            // 20 bytes written leave the position at 120 and the size at 500.
            file.outputSize = std::max(file.outputSize, file.outputAt);
            return zip_int64_t(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            uint64_t target = 0;
            if (!seekTarget(file, data, length, file.outputAt, file.outputSize, target)) return -1;
            if (!file.output.seek(target + (file.input ? file.layout.window : 0)))
                return failure(file, ZIP_ER_SEEK, errno);
            file.outputAt = target;
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: return zip_int64_t(file.outputAt);
        case ZIP_SOURCE_COMMIT_WRITE: {
            // The archive keeps its permissions; a new one gets the usual.
            platform::FileInfo old;
            unsigned mode = file.input && file.input->info(old) ? old.mode : platform::newFileMode();
            // The order matters: data and mode are settled and the file closed before the rename,
            // so a failure up to here leaves the old archive in place.
            if (!file.output.sync() || !file.output.setMode(mode) || !file.output.close())
                return failure(file, ZIP_ER_WRITE, errno);
            if (!file.output.replace(file.path)) return failure(file, ZIP_ER_RENAME, errno);
            return 0;
        }
        case ZIP_SOURCE_ROLLBACK_WRITE: file.output.discard(); return 0;
        // An archive left without entries is written by hand, with its end
        // record; libzip never removes one here.
        case ZIP_SOURCE_REMOVE: return failure(file, ZIP_ER_REMOVE, EPERM);
        // Zero tells libzip that an empty file is not to be taken as a valid archive; without
        // support for this command it would accept one.
        case ZIP_SOURCE_ACCEPT_EMPTY: return 0;
        case ZIP_SOURCE_ERROR: return lz::zip_error_to_data(&file.error, data, length);
        case ZIP_SOURCE_FREE:
            lz::zip_error_fini(&file.error);
            // The state belongs to the source and ends with it, so nothing may touch file after
            // this.
            delete &file;
            return 0;
        case ZIP_SOURCE_SUPPORTS: {
            zip_int64_t commands = ZIP_SOURCE_SUPPORTS_WRITABLE;
            commands |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
            return commands;
        }
        default: return failure(file, ZIP_ER_OPNOTSUPP, 0);
    }
}

}  // namespace

zip_source_t* writableSource(const std::string& hostPath, const platform::ReadFile* input, SourceLayout layout,
                             zip_error_t* error) {
    ArchiveFile* file = new ArchiveFile;
    file->path = hostPath;
    file->input = input;
    file->layout = layout;
    lz::zip_error_init(&file->error);
    zip_source_t* source = lz::zip_source_function_create(callback, file, error);
    // No source exists to send ZIP_SOURCE_FREE, so the state is released here; the reason is left
    // in error for the caller.
    if (!source) {
        lz::zip_error_fini(&file->error);
        delete file;
    }
    return source;
}

}  // namespace archiver
