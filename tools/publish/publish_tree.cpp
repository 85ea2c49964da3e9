/*
 * Turns a folder of game files and a launcher file into an update tree: contents stored under
 * their SHA-256, a manifest with its RSA signature, and, if asked for, a channel file. PublishTree
 * drives the rest: it checks options and lists the input before it creates output folders, then
 * hashes and stores files, composes the manifest, has it parsed, signs it and writes it. Errors
 * travel as exceptions, so a run that stops midway can leave stored files behind, which a later
 * run reuses.
 */
#include "tools/publish/publish_tree.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "install/path_rules.h"
#include "install/update_channel.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace twpublish {
namespace fs = std::filesystem;
using twlauncher::ManifestFile;
using twlauncher::UpdateManifest;

namespace {

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

// Hash and size come from the same pass over the file, so they describe the same bytes.
struct FileFacts {
    std::string sha256;
    std::uint64_t size = 0;
};

// Reads in pieces of 1 MiB, so memory use does not grow with the file. An empty file skips the
// hashing step and gets size 0 with the hash of no data.
FileFacts HashAnyFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail("cannot read " + file.string());
    twplatform::Sha256 sha;
    std::vector<char> buffer(1 << 20);
    FileFacts facts;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize n = in.gcount();
        // The last, short read sets the stream's fail state but still delivers bytes, so the count
        // decides, not the state. A file of 2,500,000 bytes arrives as 1,048,576, 1,048,576 and
        // 402,848.
        if (n <= 0) break;
        if (!sha.Update(buffer.data(), static_cast<size_t>(n))) Fail("SHA-256 failed");
        facts.size += static_cast<std::uint64_t>(n);
    }
    // Reaching the end also sets failbit; badbit is what tells a real read error from a normal
    // end.
    if (in.bad()) Fail("cannot read " + file.string());
    facts.sha256 = sha.FinalHex();
    if (facts.sha256.empty()) Fail("SHA-256 failed");
    return facts;
}

// Copies file into files/<sha256> unless a copy of the right size is there already.
bool StoreFile(const fs::path& filesDir, const fs::path& file, const FileFacts& facts) {
    fs::path target = filesDir / facts.sha256;
    std::error_code ec;
    // The name already stands for the content, so a matching size is enough to skip the copy; the
    // stored bytes are not hashed again.
    if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == facts.size) return false;
    fs::path tmp = target;
    // The copy grows under a temporary name in the same folder and is then renamed, so an
    // interrupted copy never sits under the final name. A leftover .tmp is overwritten by the next
    // attempt.
    tmp += ".tmp";
    fs::copy_file(file, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) Fail("cannot write " + tmp.string() + ": " + ec.message());
    fs::rename(tmp, target, ec);
    if (ec) Fail("cannot write " + target.string() + ": " + ec.message());
    return true;
}

void WriteOrFail(const fs::path& file, std::string_view bytes) {
    if (!twplatform::WriteFileAtomically(file, bytes)) Fail("cannot write " + file.string());
}

// Every regular file below input, keyed by folded listed path.
std::map<std::string, std::pair<std::string, fs::path>> ListGameFiles(const fs::path& input) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) Fail("the input folder does not exist: " + input.string());
    std::map<std::string, std::pair<std::string, fs::path>> files;
    fs::recursive_directory_iterator it(input, ec), end;
    if (ec) Fail("cannot list " + input.string() + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) Fail("cannot list " + input.string() + ": " + ec.message());
        const fs::directory_entry& entry = *it;
        // symlink_status does not follow links, so a link to a folder is not taken for a folder
        // and is refused below.
        fs::file_status st = entry.symlink_status(ec);
        // Folders get no entry of their own, so an empty one leaves no trace in the manifest.
        if (fs::is_directory(st)) continue;
        fs::path rel = fs::relative(entry.path(), input, ec);
        if (fs::is_symlink(st) || !fs::is_regular_file(st))
            Fail("not a regular file (links are not published): " + rel.string());
        std::string listed;
        for (const fs::path& part : rel) {
            // Listed paths use backslashes whatever the host uses: maps/town/a.bin becomes
            // maps\town\a.bin.
            if (!listed.empty()) listed += '\\';
            listed += part.string();
        }
        if (!twlauncher::IsSafeRelativePath(listed)) Fail("not a safe game-file path: " + listed);
        // The folded key serves for comparison, while the pair keeps the spelling found on disk
        // for the manifest. Data\A.bin and data\a.bin get the same key, and the second one stops
        // the run.
        std::string key = twlauncher::FoldAscii(listed);
        if (twlauncher::IsReservedPath(key))
            Fail("a reserved path cannot be a game file: " + listed);
        if (!files.emplace(key, std::make_pair(listed, entry.path())).second)
            Fail("two files differ only in letter case: " + listed);
    }
    return files;
}

}  // namespace

// Returns the raw signature bytes, RSA with PKCS #1 v1.5 padding over a SHA-256 digest, and throws
// on failure.
std::string SignWithPemKey(std::string_view privateKeyPem, std::string_view data) {
    // The BIO reads from the caller's buffer without copying it, so privateKeyPem must stay alive
    // until the key is parsed.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())), BIO_free);
    if (!bio) Fail("cannot read the private key");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key) Fail("the private key is not a readable PEM key");
    if (!EVP_PKEY_is_a(key.get(), "RSA")) Fail("the private key is not an RSA key");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Owned by ctx once the init call sets it, so it must not be freed separately.
    EVP_PKEY_CTX* pctx = nullptr;
    size_t length = 0;
    // The order matters: init creates pctx, the padding is set on it, and the last call, given no
    // output buffer, just reports how much room a signature needs.
    if (!ctx ||
        EVP_DigestSignInit_ex(ctx.get(), &pctx, "SHA256", nullptr, nullptr, key.get(), nullptr) !=
            1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        Fail("signing failed");
    }
    std::string signature(length, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        Fail("signing failed");
    }
    // The first length was an upper bound; the second call set it to the bytes really written.
    signature.resize(length);
    return signature;
}

// Fields are separated by tabs and records by newlines. The resulting text is what gets signed and
// stored, so any change in order or spacing changes the signature.
std::string ComposeManifest(const UpdateManifest& manifest) {
    std::string text;
    text.append(twlauncher::kManifestHeader).append("\n");
    text.append("build\t").append(manifest.build).append("\n");
    text.append("serial\t").append(std::to_string(manifest.serial)).append("\n");
    text.append("launcher\t").append(manifest.launcherSha256).append("\t");
    text.append(std::to_string(manifest.launcherSize)).append("\n");
    for (const auto& [key, f] : manifest.files) {
        text.append("file\t").append(f.sha256).append("\t").append(std::to_string(f.size));
        text.append("\t").append(f.path).append("\n");
    }
    return text;
}

// The build id goes into the JSON without escaping, so callers must validate it first, as
// PublishTree does.
std::string ComposeChannel(std::string_view build, std::uint64_t serial,
                           std::uint64_t minimumLauncher) {
    return "{\n  \"build\": \"" + std::string(build) +
           "\",\n  \"serial\": " + std::to_string(serial) +
           ",\n  \"minimum_launcher\": " + std::to_string(minimumLauncher) + "\n}\n";
}

PublishResult PublishTree(const PublishOptions& options) {
    // The id becomes part of file names as well as of the manifest and channel text.
    if (!twlauncher::IsValidBuildId(options.build))
        Fail("the build id must be 1 to 32 letters, digits, '.' or '-'");
    if (options.serial > 999999999999999ULL || options.minimumLauncher > 999999999999999ULL)
        Fail("serial and minimum launcher level must have at most 15 digits");
    if (options.launcher.empty()) Fail("no launcher file given");
    if (options.privateKeyPem.empty()) Fail("no private key given");
    // Loaded before any output exists, so a wrong key path fails without touching the tree.
    auto pem = twplatform::ReadFileToString(options.privateKeyPem);
    if (!pem) Fail("cannot read the private key " + options.privateKeyPem.string());

    auto gameFiles = ListGameFiles(options.input);

    std::error_code ec;
    fs::path filesDir = options.output / "files";
    fs::path manifestsDir = options.output / "manifests";
    fs::create_directories(filesDir, ec);
    fs::create_directories(manifestsDir, ec);
    // The folders' presence decides, not ec, so a tree left by an earlier publish is accepted.
    if (!fs::is_directory(filesDir) || !fs::is_directory(manifestsDir))
        Fail("cannot create the update tree in " + options.output.string());

    PublishResult result;
    UpdateManifest& m = result.manifest;
    m.build = options.build;
    m.serial = options.serial;
    FileFacts launcher = HashAnyFile(options.launcher);
    m.launcherSha256 = launcher.sha256;
    m.launcherSize = launcher.size;
    // The launcher shares the store with the game files. The counter rises just for new copies:
    // two game files with equal content add 1, and repeating an unchanged publish adds 0.
    result.storedFiles += StoreFile(filesDir, options.launcher, launcher) ? 1 : 0;
    for (const auto& [key, listed] : gameFiles) {
        FileFacts facts = HashAnyFile(listed.second);
        m.files.emplace(key, ManifestFile{listed.first, facts.sha256, facts.size});
        result.storedFiles += StoreFile(filesDir, listed.second, facts) ? 1 : 0;
    }

    result.manifestText = ComposeManifest(m);
    // The launcher's own parser is the judge of what may be published.
    try {
        // The caller gets the manifest as parsed back from the text, which replaces the one built
        // through m.
        result.manifest = twlauncher::ParseUpdateManifest(result.manifestText);
    } catch (const std::exception& e) {
        Fail(std::string("the launcher would refuse this build: ") + e.what());
    }
    std::string signature = SignWithPemKey(*pem, result.manifestText);

    // Build 1.4 gives manifests/1.4.tsv and manifests/1.4.tsv.sig; the text written is the same
    // string that was signed.
    WriteOrFail(manifestsDir / (options.build + ".tsv"), result.manifestText);
    WriteOrFail(manifestsDir / (options.build + ".tsv.sig"), signature);
    // The channel goes last, so it never names a build whose manifest is not there yet.
    if (options.writeChannel) {
        WriteOrFail(options.output / twlauncher::kChannelName,
                    ComposeChannel(options.build, options.serial, options.minimumLauncher));
    }
    return result;
}

}  // namespace twpublish
