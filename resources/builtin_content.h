// Built-in copies of the twelve content documents, compiled into the launcher.
#pragma once

#include <string_view>

namespace twresources {

// The built-in bytes of content document `contentDoc` (0 store.json ... 11 item-owners.json, in
// the order of lodestar::ContentDoc; 7 is the icon pack). An index without a built-in copy gives
// an empty view. The bytes live for the whole run.
std::string_view BuiltinContentDocument(int contentDoc);

}  // namespace twresources
