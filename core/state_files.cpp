/*
 * Moves two small pieces of launcher state between the shared App() object and text files under
 * the install folder: the renderer choice and the byte sizes of the two add-ons. Loading splits a
 * file into whitespace-separated words and stores what it recognises in App(). Saving rewrites the
 * whole file through an atomic write with CRLF line ends, and no failure is reported to the
 * caller.
 */
#include "core/state_files.h"

#include <sstream>
#include <system_error>

#include "platform/files.h"

namespace twlauncher {
namespace fs = std::filesystem;

fs::path ContentFolderPath() { return fs::path(App().options.installDir) / ".tw-launcher-content"; }

fs::path AddonSizesPath() { return ContentFolderPath() / "addon-sizes.txt"; }

fs::path RendererFilePath() { return fs::path(App().options.installDir) / ".tw-launcher-renderer"; }

RendererChoice ParseRendererChoice(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    if (word == "dx12") return RendererChoice::DirectX12;
    if (word == "dx9") return RendererChoice::DirectX9;
    return RendererChoice::Automatic;
}

const char* RendererWord(RendererChoice choice) {
    switch (choice) {
        case RendererChoice::DirectX12: return "dx12";
        case RendererChoice::DirectX9: return "dx9";
        default: return "auto";
    }
}

void LoadRendererChoice() {
    auto text = twplatform::ReadFileToString(RendererFilePath());
    App().renderer.store(text ? ParseRendererChoice(*text) : RendererChoice::Automatic);
}

void SaveRendererChoice() {
    std::error_code ec;
    // The error_code overload keeps a failed folder creation from throwing.
    fs::create_directories(App().options.installDir, ec);
    std::string line = std::string(RendererWord(App().renderer.load())) + "\n";
    twplatform::WriteFileAtomically(RendererFilePath(), twplatform::ToCrLf(line));
}

void LoadAddonSizes() {
    auto text = twplatform::ReadFileToString(AddonSizesPath());
    if (!text) return;
    std::istringstream in(*text);
    std::string word;
    unsigned long long value = 0;
    // Reads pairs of word and number: "stonemark 1200" sets stonemarkSize to 1200. An unknown word
    // is skipped together with its number, and pairs stored before a bad one stay in effect.
    while (in >> word) {
        // A size is never negative: a minus sign ends the reading like any other bad number,
        // instead of wrapping to a huge size.
        in >> std::ws;
        if (in.peek() == '-') break;
        if (!(in >> value)) break;
        if (word == "stonemark") App().stonemarkSize.store(value);
        else if (word == "mossling") App().mosslingSize.store(value);
    }
}

void SaveAddonSizes(const UpdateResult& result) {
    // Without files for either add-on the sizes in memory and on disk stay as they are.
    if (result.stonemarkFiles == 0 && result.mosslingFiles == 0) return;
    AppState& app = App();
    // Unchanged sizes need no disk write.
    if (app.stonemarkSize.load() == result.stonemarkBytes &&
        app.mosslingSize.load() == result.mosslingBytes) {
        return;
    }
    app.stonemarkSize.store(result.stonemarkBytes);
    app.mosslingSize.store(result.mosslingBytes);
    std::error_code ec;
    fs::create_directories(ContentFolderPath(), ec);
    std::ostringstream text;
    text << "stonemark " << result.stonemarkBytes << "\nmossling " << result.mosslingBytes << "\n";
    twplatform::WriteFileAtomically(AddonSizesPath(), twplatform::ToCrLf(text.str()));
}

}  // namespace twlauncher
