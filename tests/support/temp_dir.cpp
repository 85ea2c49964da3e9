/*
 * Provides a temporary folder that lasts as long as its object, and the file helpers tests use
 * with it. WriteFile and ReadFile handle whole files as raw bytes, and SourcePath and BuildPath
 * resolve against folders fixed at compile time.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace twtest {
namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp fills in the X's in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "tw-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable before removing.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    // An error here can be ignored, because the open below then fails and is reported. That
    // assertion leaves only WriteFile; the caller carries on.
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << "cannot write " << file;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path SourcePath(std::string_view rel) { return fs::path(TW_SOURCE_DIR) / rel; }
fs::path BuildPath(std::string_view rel) { return fs::path(TW_BINARY_DIR) / rel; }

}  // namespace twtest
