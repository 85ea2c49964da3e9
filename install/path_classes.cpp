#include "install/path_classes.h"

namespace twlauncher {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool IsVolatilePath(std::string_view foldedPath) {
    return StartsWith(foldedPath, "tamblewickdemo\\cache\\") ||
           StartsWith(foldedPath, "tamblewickdemo\\data\\shaders\\generated\\") ||
           foldedPath == "appsettings.ini" || EndsWith(foldedPath, "\\appsettings.ini");
}

bool IsStonemarkPath(std::string_view foldedPath) {
    return StartsWith(foldedPath, "tamblewickdemo\\content\\stonemark\\");
}

bool IsMosslingPath(std::string_view foldedPath) {
    return StartsWith(foldedPath, "tamblewickdemo\\content\\mossling\\") ||
           StartsWith(foldedPath, "tamblewickdemo\\content\\ui\\data\\custom\\mossling\\");
}

}  // namespace twlauncher
