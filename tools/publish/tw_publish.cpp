// tw-publish: publishes a folder of game files as an update tree for the launcher.
//
// Usage:
//   tw-publish --input DIR --output DIR --build ID --serial N --launcher FILE --key KEY.pem
//              [--minimum-launcher N] [--no-channel]
//
//   --input DIR          folder of game files; every regular file below it is listed under its
//                        relative path ("TamblewickDemo\Bin\x64\TamblewickLodestar.exe", ...).
//                        Links, reserved names ("Play Tamblewick.exe", ".tw-*") and unsafe
//                        names are refused. Add-ons are recognised by their folders
//                        (TamblewickDemo\Content\Stonemark\, ...\Mossling\), nothing to set.
//   --output DIR         root of the update tree; created when missing. An existing tree keeps
//                        its other builds and stored files.
//   --build ID           build id: 1 to 32 letters, digits, "." or "-"
//   --serial N           build serial: 1 to 15 digits; the launcher refuses lower serials
//   --launcher FILE      the launcher published as "Play Tamblewick.exe" with this build
//   --key KEY.pem        RSA private key (PEM) that signs the manifest; the launcher checks it
//                        with its built-in certificate (development builds: tools/keys/
//                        demo-update-key.pem matches the built-in demo certificate)
//   --minimum-launcher N lowest launcher format level allowed to apply the build (default 2)
//   --no-channel         write the manifest and files but leave channel.json as it is
//
// Writes channel.json, manifests/<build>.tsv, manifests/<build>.tsv.sig and files/<sha256>
// below the output folder, and prints the manifest's SHA-256 and file count. Exit code 0 on
// success, 1 on failure (the reason on stderr), 2 for a bad command line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "install/update_channel.h"
#include "platform/crypto.h"
#include "tools/publish/publish_tree.h"

namespace {

int Usage(const char* problem) {
    std::fprintf(stderr,
                 "tw-publish: %s\n"
                 "usage: tw-publish --input DIR --output DIR --build ID --serial N --launcher "
                 "FILE --key KEY.pem [--minimum-launcher N] [--no-channel]\n",
                 problem);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    twpublish::PublishOptions options;
    bool haveSerial = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--no-channel") {
            options.writeChannel = false;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            Usage("publishes a folder of game files as an update tree");
            return 0;
        }
        if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
        std::string value = argv[++i];
        if (arg == "--input") {
            options.input = value;
        } else if (arg == "--output") {
            options.output = value;
        } else if (arg == "--build") {
            options.build = value;
        } else if (arg == "--serial") {
            if (!twlauncher::ParseSerial(value, options.serial))
                return Usage("--serial must be 1 to 15 digits");
            haveSerial = true;
        } else if (arg == "--minimum-launcher") {
            if (!twlauncher::ParseSerial(value, options.minimumLauncher))
                return Usage("--minimum-launcher must be 1 to 15 digits");
        } else if (arg == "--launcher") {
            options.launcher = value;
        } else if (arg == "--key") {
            options.privateKeyPem = value;
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (options.input.empty() || options.output.empty() || options.build.empty() || !haveSerial ||
        options.launcher.empty() || options.privateKeyPem.empty()) {
        return Usage("--input, --output, --build, --serial, --launcher and --key are required");
    }
    try {
        twpublish::PublishResult result = twpublish::PublishTree(options);
        std::printf("published build %s serial %llu: %zu files (%zu newly stored), manifest %s\n",
                    result.manifest.build.c_str(),
                    static_cast<unsigned long long>(result.manifest.serial),
                    result.manifest.files.size(), result.storedFiles,
                    twplatform::Sha256Hex(result.manifestText).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tw-publish: %s\n", e.what());
        return 1;
    }
}
