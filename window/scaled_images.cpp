/*
 * Holds string-keyed images that the map owns, so ClearScaledImages destroys them and leaves
 * earlier pointers to them dangling.
 */
#include <map>
#include <memory>
#include <string>

#include <QImage>

#include "window/icon_images.h"

namespace lodestar {
namespace {

std::map<std::string, std::unique_ptr<QImage>>& ScaledImages() {
    static std::map<std::string, std::unique_ptr<QImage>> images;
    return images;
}

}  // namespace

void ClearScaledImages() { ScaledImages().clear(); }

}  // namespace lodestar
