// tw-launcher-image: writes the launcher file's identification trailer.
//
//   tw-launcher-image stamp FILE
//       appends a trailer without payload (done to every launcher build)
//   tw-launcher-image attach PLAIN CABINET MANIFEST OUT
//       writes OUT = PLAIN without its trailer + CABINET + MANIFEST + a trailer locating both
//   tw-launcher-image show FILE
//       prints the trailer's fields
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/launcher_image.h"

namespace {

bool ReadAll(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The plain launcher's bytes without any trailer it already has.
bool ReadPlainBody(const char* path, std::string& out) {
    if (!ReadAll(path, out)) return false;
    // A file without a trailer gives an empty result here, so its bytes stay whole.
    if (auto info = twplatform::ReadLauncherImage(path)) {
        // With a payload, cutting at payloadOffset drops cabinet, manifest and trailer in one go,
        // because attach puts the cabinet directly after the body. Without one, just the
        // fixed-size trailer comes off.
        out.resize(info->HasPayload() ? info->payloadOffset
                                      : out.size() - twplatform::kLauncherTrailerSize);
    }
    return true;
}

// Returns 1 so that main can pass it straight on as the exit status; wrong usage exits with 2
// instead.
int Fail(const char* what, const char* path) {
    std::fprintf(stderr, "tw-launcher-image: %s: %s\n", what, path);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "stamp") == 0) {
        std::string body;
        // The body must be in memory before the output stream opens, since both use the same path
        // and trunc empties the file. Stamping a stamped file replaces its trailer instead of
        // adding a second.
        if (!ReadPlainBody(argv[2], body)) return Fail("cannot read", argv[2]);
        twplatform::LauncherImageInfo info;
        info.internalName = "TamblewickLauncher";
        body += twplatform::MakeLauncherTrailer(info);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        return out ? 0 : Fail("cannot write", argv[2]);
    }
    if (argc == 6 && std::strcmp(argv[1], "attach") == 0) {
        std::string body, cab, manifest;
        if (!ReadPlainBody(argv[2], body)) return Fail("cannot read", argv[2]);
        if (!ReadAll(argv[3], cab)) return Fail("cannot read", argv[3]);
        if (!ReadAll(argv[4], manifest)) return Fail("cannot read", argv[4]);
        twplatform::LauncherImageInfo info;
        info.internalName = "TamblewickLauncher";
        // Offsets count from the start of OUT and follow the order of concatenation below. With a
        // body of 1000 bytes, a cabinet of 300 and a manifest of 50, the payload is 1000+300, the
        // manifest 1300+50, and the trailer starts at 1350.
        info.payloadOffset = body.size();
        info.payloadSize = cab.size();
        info.manifestOffset = body.size() + cab.size();
        info.manifestSize = manifest.size();
        std::string all = body + cab + manifest + twplatform::MakeLauncherTrailer(info);
        std::ofstream out(argv[5], std::ios::binary | std::ios::trunc);
        out.write(all.data(), static_cast<std::streamsize>(all.size()));
        // Closing flushes what is still buffered, so a late write error shows in the stream state
        // tested next.
        out.close();
        if (!out) return Fail("cannot write", argv[5]);
        ::chmod(argv[5], 0755);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "show") == 0) {
        auto info = twplatform::ReadLauncherImage(argv[2]);
        // A file without a trailer ends with status 1 and prints nothing to stdout.
        if (!info) return Fail("no launcher trailer", argv[2]);
        std::printf("internal name %s\npayload %llu+%llu\nmanifest %llu+%llu\n",
                    info->internalName.c_str(), (unsigned long long)info->payloadOffset,
                    (unsigned long long)info->payloadSize, (unsigned long long)info->manifestOffset,
                    (unsigned long long)info->manifestSize);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: tw-launcher-image stamp FILE | attach PLAIN CABINET MANIFEST OUT | show FILE\n");
    return 2;
}
