/*
 * Turns a short key into a decoded picture and keeps the result in one map for the whole process.
 * A lookup goes from key to resource name to bytes to image, with the bytes read from a
 * replaceable source or the program's resources. Changing the source keeps earlier results, so
 * known keys ask the new source only after ClearHomeArt.
 */
#include "window/toolkit/home_art.h"

#include <map>
#include <memory>

#include "window/content/icon_images.h"
#include "window/toolkit/program_resources.h"

namespace lodestar {
namespace {

// Window thread only. Misses are cached too, so a missing picture is looked for only once.
struct HomeArtState {
    std::map<std::string, std::unique_ptr<QImage>, std::less<>> images;
    HomeArtSource source;
};
HomeArtState& State() {
    static HomeArtState state;
    return state;
}

}  // namespace

std::string HomeArtResourceName(std::string_view key) {
    std::string name = "HOME_";
    for (char c : key) {
        if (c >= 'a' && c <= 'z') {
            name.push_back(static_cast<char>(c - 'a' + 'A'));
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name.push_back(c);
        } else {
            name.push_back('_');
        }
    }
    return name;
}

const QImage* GetHomeArt(std::string_view key) {
    HomeArtState& s = State();
    auto found = s.images.find(key);
    if (found != s.images.end()) return found->second.get();
    // The null slot exists before the bytes are read, so empty bytes leave a remembered miss.
    std::unique_ptr<QImage>& slot = s.images[std::string(key)];
    const std::string name = HomeArtResourceName(key);
    const QByteArray bytes = s.source ? s.source(name) : ProgramResource(QString::fromLatin1(name));
    if (!bytes.isEmpty())
        slot = DecodeImageBytes(bytes.constData(), static_cast<size_t>(bytes.size()));
    return slot.get();
}

void SetHomeArtSource(HomeArtSource source) { State().source = std::move(source); }

// Frees the images, so pointers GetHomeArt returned earlier must not be used afterwards.
void ClearHomeArt() { State().images.clear(); }

}  // namespace lodestar
