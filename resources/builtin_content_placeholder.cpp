// Minimal built-in content until the generated documents are in place: every JSON document is
// an empty object and the icon pack has no entries.
#include "resources/builtin_content.h"

namespace twresources {

std::string_view BuiltinContentDocument(int contentDoc) {
    static constexpr char kEmptyPack[] = {'T', 'W', 'I', 'P', '1', '\0', 0, 0, 0, 0};
    if (contentDoc < 0 || contentDoc > 11) return {};
    if (contentDoc == 7) return std::string_view(kEmptyPack, sizeof kEmptyPack);
    return "{}";
}

}  // namespace twresources
