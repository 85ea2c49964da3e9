#include "install/installer_payload.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "install/cabinet_installer.h"
#include "install/install_error.h"
#include "platform/launcher_image.h"
#include "platform/paths.h"

namespace twlauncher {
namespace {

// The launcher's own file, mapped once for the life of the process so that the appended blocks
// can be read in place. A launcher replaced on disk later is moved aside, never rewritten in
// place, so the mapping stays valid.
struct OwnImage {
    std::optional<twplatform::LauncherImageInfo> info;
    const unsigned char* base = nullptr;  // null when the file could not be mapped
    std::uint64_t size = 0;
};

const OwnImage& Own() {
    static const OwnImage image = [] {
        OwnImage out;
        try {
            const std::filesystem::path self = twplatform::OwnExePath();
            out.info = twplatform::ReadLauncherImage(self);
            if (!out.info || !out.info->HasPayload()) return out;
            int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return out;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_size > 0 &&
                static_cast<std::uint64_t>(st.st_size) == out.info->fileSize) {
                void* p =
                    ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
                if (p != MAP_FAILED) {
                    out.base = static_cast<const unsigned char*>(p);
                    out.size = static_cast<std::uint64_t>(st.st_size);
                }
            }
            ::close(fd);
        } catch (...) {
            out.info.reset();
        }
        return out;
    }();
    return image;
}

}  // namespace

bool HasInstallerPayload() {
    try {
        auto info = twplatform::ReadLauncherImage(twplatform::OwnExePath());
        return info && info->HasPayload();
    } catch (...) {
        return false;
    }
}

PayloadView LoadResourceBytes(int resourceId) {
    const OwnImage& image = Own();
    // A launcher without a cabinet carries neither block.
    if (!image.info || !image.info->HasPayload() ||
        (resourceId != kPayloadResource && resourceId != kInstallerManifestResource)) {
        ThrowRuntimeError("Installer payload is missing.");
    }
    const bool cabinet = resourceId == kPayloadResource;
    const std::uint64_t offset = cabinet ? image.info->payloadOffset : image.info->manifestOffset;
    const std::uint64_t size = cabinet ? image.info->payloadSize : image.info->manifestSize;
    if (size == 0 || image.base == nullptr || offset > image.size || size > image.size - offset ||
        size > 0xFFFFFFFFull) {
        ThrowRuntimeError("Installer payload is empty.");
    }
    return PayloadView{image.base + offset, size};
}

InstallManifest LoadInstallerManifest() {
    PayloadView view = LoadResourceBytes(kInstallerManifestResource);
    InstallManifest manifest;
    ParseInstallManifest(manifest, std::string_view(reinterpret_cast<const char*>(view.data),
                                                    static_cast<std::size_t>(view.size)));
    return manifest;
}

}  // namespace twlauncher
