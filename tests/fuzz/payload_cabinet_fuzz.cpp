// The payload cabinet walks on arbitrary bytes: both walks must end with a sentence or succeed,
// never read outside the payload, and the unpacking walk writes only below its output folder.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "install/cabinet_installer.h"
#include "install/install_marker.h"
#include "platform/crypto.h"

namespace {

// Parsed once, on the first call, and shared by all later inputs. The text is fixed, so an
// exception here would mean that the parser refuses a well-formed marker.
const twlauncher::InstallManifest& Manifest() {
    static const twlauncher::InstallManifest manifest = [] {
        // The digest of empty input gives all rows a well-formed hash without any real file
        // contents.
        const std::string sha = twplatform::Sha256Hex("");
        std::string text = "#build\tfuzz\n#serial\t1\n";
        const char* rows[] = {
            "000000.bin\tTamblewickDemo\\Bin\\x64\\D3DCompiler_42.dll",
            "000001.bin\tTamblewickDemo\\Bin\\x64\\D3DCompiler_47.dll",
            "000002.bin\tTamblewickDemo\\Bin\\x64\\d3dx9_42.dll",
            "000003.bin\tTamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe",
            "a.bin\tTamblewickDemo\\Data\\a.dat",
        };
        for (const char* row : rows) text += sha + "\t" + row + "\n";
        twlauncher::InstallManifest m;
        twlauncher::ParseInstallManifest(m, text);
        return m;
    }();
    return manifest;
}

const std::filesystem::path& Output() {
    static const std::filesystem::path dir = [] {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/tw-fuzz-cabinet-XXXXXX";
        if (::mkdtemp(name) == nullptr) abort();
        return std::filesystem::path(name);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const twlauncher::PayloadView view{data, size};
    twlauncher::PayloadExtraction measure(view, Manifest().files, nullptr);
    try {
        twlauncher::ExtractPayloadCabinet(measure);
    } catch (const std::runtime_error&) {
    }
    // The second walk gets its own state, since the first may have stopped halfway. It runs even
    // when the first one refused the payload.
    twlauncher::PayloadExtraction unpack(view, Manifest().files, nullptr);
    unpack.extracting = true;
    unpack.outputFolder = Output() / "stage";
    try {
        twlauncher::ExtractPayloadCabinet(unpack);
    } catch (const std::runtime_error&) {
    }
    // Checked after a refusal as well as after success, so a throw in the middle of a file must
    // also close its handle.
    if (unpack.outputHandle != -1) abort();  // every output file is closed
    std::error_code ec;
    // The error_code form does not throw when nothing was unpacked. Clearing the folder keeps one
    // input's files from affecting the next.
    std::filesystem::remove_all(Output() / "stage", ec);
    return 0;
}
