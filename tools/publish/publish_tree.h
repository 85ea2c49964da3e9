// Publishing of update trees: turns a folder of game files and a launcher into the tree the
// launcher's update engine reads below its update address:
//   channel.json                  build, serial and minimum launcher level
//   manifests/<build>.tsv         the manifest (header, launcher row, one row per game file)
//   manifests/<build>.tsv.sig     raw RSA PKCS#1 v1.5 / SHA-256 signature of the manifest
//   files/<sha256>                every game file and the launcher, named by their SHA-256
// Publishing into an existing tree adds the new build beside the old ones (stored files are
// shared by content) and then points channel.json at it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "install/update_manifest.h"

namespace twpublish {

struct PublishOptions {
    std::filesystem::path input;          // folder whose files become the game files, paths kept
    std::filesystem::path output;         // root of the update tree (created when missing)
    std::filesystem::path launcher;       // the file published as "Play Tamblewick.exe"
    std::filesystem::path privateKeyPem;  // RSA private key that signs the manifest
    std::string build;
    std::uint64_t serial = 0;
    std::uint64_t minimumLauncher = 2;
    bool writeChannel = true;  // false: publish the build without pointing channel.json at it
};

struct PublishResult {
    std::string manifestText;             // the bytes of manifests/<build>.tsv
    twlauncher::UpdateManifest manifest;  // the same, as the launcher parses it
    std::size_t storedFiles = 0;          // files newly written below files/
};

// Publishes one build. Throws std::runtime_error with a message naming what is wrong (an
// unusable option, a file that cannot be listed, a manifest the launcher would refuse).
PublishResult PublishTree(const PublishOptions& options);

// The raw RSA PKCS#1 v1.5 signature over the SHA-256 of data with a PEM RSA private key.
// Throws std::runtime_error when the key cannot be read or signing fails.
std::string SignWithPemKey(std::string_view privateKeyPem, std::string_view data);

// The manifest text of a build from its parts, rows in the given order.
std::string ComposeManifest(const twlauncher::UpdateManifest& manifest);

// The channel document naming a build.
std::string ComposeChannel(std::string_view build, std::uint64_t serial,
                           std::uint64_t minimumLauncher);

}  // namespace twpublish
