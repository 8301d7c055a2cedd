#pragma once
// libzip, loaded when an archive is to be changed or extracted. Listing does
// without it: loading libzip and what it pulls in (a crypto library) costs
// more than the whole listing, and the catalogue lists every group of the
// library through a new process.
#include <zip.h>

#include <string>

namespace archiver::lz {

#define ARCHIVER_LIBZIP_FUNCTIONS(X)                                                                   \
    X(zip_close) X(zip_delete) X(zip_discard) X(zip_error_code_system) X(zip_error_code_zip)           \
    X(zip_error_fini) X(zip_error_init) X(zip_error_init_with_code) X(zip_error_set)                   \
    X(zip_error_to_data) X(zip_open_from_source) X(zip_source_function_create)                         \
    X(zip_error_strerror) X(zip_fclose) X(zip_file_add) X(zip_file_get_comment) X(zip_file_get_error)  \
    X(zip_file_get_external_attributes) X(zip_file_rename) X(zip_file_replace) X(zip_file_set_comment)                    \
    X(zip_file_set_mtime) X(zip_fopen_index) X(zip_fread) X(zip_get_error)  \
    X(zip_get_name) X(zip_get_num_entries) X(zip_open)                                                \
    X(zip_set_file_compression) X(zip_source_free) X(zip_stat_index) X(zip_stat_init) \
    X(zip_file_set_external_attributes)

#define ARCHIVER_LIBZIP_DECLARE(name) extern decltype(&::name) name;
ARCHIVER_LIBZIP_FUNCTIONS(ARCHIVER_LIBZIP_DECLARE)
#undef ARCHIVER_LIBZIP_DECLARE

// Loads the library once; false with a reason when it cannot be loaded.
bool load(std::string& error);

}  // namespace archiver::lz
