// One walk over the payload cabinet, straight from the mapped bytes: the decoder reads through
// pseudo-handles with a position each, and every entry is checked against the installer
// manifest before its data is written.
#include <cstring>
#include <exception>
#include <memory>

#include "install/cabinet_installer.h"
#include "install/file_hash.h"
#include "install/folder_rules.h"
#include "install/install_error.h"
#include "install/path_rules.h"
#include "platform/cabinet.h"
#include "platform/fs.h"

namespace twlauncher {
namespace {

using twplatform::CabinetNotification;
using twplatform::CabinetNotificationKind;
using twplatform::CabinetSeekOrigin;

// The largest signed 32-bit value. Seek refuses positions beyond it even when the payload is
// larger.
constexpr std::int64_t kMaxSeek = 2147483647;

// A null flag means the caller offers no way to cancel.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// The decoder's input and output over one PayloadExtraction. No error crosses the decoder:
// a failing callback stores its sentence in state.error and answers -1.
class ExtractionIo final : public twplatform::CabinetIo {
  public:
    explicit ExtractionIo(PayloadExtraction& state) : s_(state) {}

    // Opening hands out a number and a position of zero, not a system file. The decoder may
    // therefore hold several handles on the same mapped bytes, each moving independently.
    std::int64_t Open(const std::string& name) override {
        if (name != kPayloadCabinetName) {
            s_.error = "Installer requests an unexpected cabinet: " + name;
            return -1;
        }
        std::int64_t handle = s_.nextHandle--;
        s_.readPositions[handle] = 0;
        return handle;
    }

    std::int64_t Read(std::int64_t handle, void* buffer, std::uint32_t count) override {
        auto it = s_.readPositions.find(handle);
        if (it == s_.readPositions.end()) {
            s_.error = "Unexpected cabinet read handle.";
            return -1;
        }
        const std::uint64_t position = static_cast<std::uint64_t>(it->second);
        // Reads are cut at the end of the payload. With 100 bytes, position 90 and a count of 32,
        // 10 bytes are copied and the position becomes 100; the next read returns 0, which tells
        // the decoder it has reached the end.
        const std::uint64_t left = position < s_.payload.size ? s_.payload.size - position : 0;
        const std::uint64_t n = count < left ? count : left;
        if (n != 0) std::memcpy(buffer, s_.payload.data + position, static_cast<std::size_t>(n));
        it->second += static_cast<std::int64_t>(n);
        return static_cast<std::int64_t>(n);
    }

    std::int64_t Seek(std::int64_t handle, std::int64_t distance,
                      CabinetSeekOrigin origin) override {
        auto it = s_.readPositions.find(handle);
        if (it == s_.readPositions.end()) {
            s_.error = "Unexpected cabinet seek handle.";
            return -1;
        }
        const std::int64_t size = static_cast<std::int64_t>(s_.payload.size);
        std::int64_t base = origin == CabinetSeekOrigin::Start     ? 0
                            : origin == CabinetSeekOrigin::Current ? it->second
                                                                   : size;
        std::int64_t position = -1;
        // The addition is checked for overflow before the range is tested. Landing exactly on the
        // end is allowed, and a refused seek leaves the old position in place. From the end of 100
        // bytes, a distance of -10 gives 90.
        if (!__builtin_add_overflow(base, distance, &position) && position >= 0 &&
            position <= size && position <= kMaxSeek) {
            it->second = position;
            return position;
        }
        s_.error = "Cabinet seek is out of range.";
        return -1;
    }

    // Cancellation is tested per block, so a large file can stop partway instead of running to its
    // end. One output is open at a time, and a handle other than its token is refused.
    std::int64_t Write(std::int64_t handle, const void* buffer, std::uint32_t count) override {
        if (Cancelled(s_.cancel)) {
            s_.error = "Installation cancelled.";
            return -1;
        }
        if (!output_.valid() || handle != OutputToken() ||
            twplatform::WriteAll(output_, buffer, count, target_) != 0) {
            s_.error = "Cannot write extracted game file.";
            return -1;
        }
        return count;
    }

    int Close(std::int64_t handle) override {
        // Read handles are looked up first; a number not found there can still be the token of the
        // open output file.
        if (s_.readPositions.erase(handle) != 0) return 0;  // a pseudo-handle is just forgotten
        if (output_.valid() && handle == OutputToken()) {
            s_.outputHandle = -1;
            return output_.Close() == 0 ? 0 : -1;
        }
        return -1;
    }

    std::int64_t Notify(const CabinetNotification& n) {
        try {
            // Throwing is fine inside this block: the catch below turns the sentence into
            // state.error and -1, and ExtractPayloadCabinet throws it again once the decoder has
            // returned.
            if (Cancelled(s_.cancel)) ThrowRuntimeError("Installation cancelled.");
            switch (n.kind) {
                case CabinetNotificationKind::CabinetInfo:
                    return 0;
                case CabinetNotificationKind::PartialFile:
                case CabinetNotificationKind::NextCabinet:
                    ThrowRuntimeError("Installer must contain one complete cabinet.");
                case CabinetNotificationKind::CopyFile:
                    // The answer steers the decoder: 0 skips the entry, a token receives its data,
                    // and -1 stops the walk.
                    return CopyFile(n);
                case CabinetNotificationKind::CloseFileInfo:
                    return CloseFile();
            }
            return 0;
        } catch (const std::exception& e) {
            s_.error = e.what();
            return -1;
        }
    }

    // Closes an output file the decoder left open when it stopped.
    void CloseOutput() {
        if (output_.valid()) output_.Close();
        s_.outputHandle = -1;
    }

  private:
    // The handle the decoder writes through: the descriptor plus one, never 0 (skip) or -1.
    std::int64_t OutputToken() const { return static_cast<std::int64_t>(output_.get()) + 1; }

    std::int64_t CopyFile(const CabinetNotification& n) {
        if (n.size < 0 || n.name.empty()) ThrowRuntimeError("Cabinet entry is invalid.");
        if (!IsSafeRelativePath(n.name)) ThrowRuntimeError("Cabinet contains an unsafe path.");
        // Manifest names are folded in the same way when the lookup map is built, so letter case
        // does not matter here.
        auto found = s_.byCabinetName.find(FoldAscii(n.name));
        if (found == s_.byCabinetName.end())
            ThrowRuntimeError("Cabinet does not match its manifest.");
        // The set holds row keys, so a second entry for the same row fails to insert and ends the
        // walk. This also lets the final size comparison prove that no row was missed.
        if (!s_.handled.insert(found->second).second) {
            ThrowRuntimeError("Cabinet does not match its manifest.");
        }
        // The counting walk adds up the declared sizes and skips the data, so it creates no folder
        // or file. The sum is tested against the maximum before adding, because unsigned addition
        // would wrap silently.
        if (!s_.extracting) {
            const std::uint64_t size = static_cast<std::uint64_t>(n.size);
            if (s_.totalBytes > UINT64_MAX - size) ThrowRuntimeError("Cabinet is too large.");
            s_.totalBytes += size;
            return 0;
        }
        s_.currentPath = found->second;
        const InstallEntry& row = s_.rows->at(s_.currentPath);
        // The destination comes from the manifest row, not from the name in the cabinet; that name
        // serves to find the row.
        target_ = twplatform::ResolveListedPath(s_.outputFolder, row.path);
        CreateInstallFolder(target_.parent_path());
        EnsureNoLinks(target_);
        int error = 0;
        output_ = twplatform::OpenFile(target_, twplatform::OpenMode::CreateNew, error);
        if (!output_.valid()) ThrowRuntimeError("Cannot extract a game file.");
        s_.outputHandle = output_.get();
        return OutputToken();
    }

    std::int64_t CloseFile() {
        // A counting walk skips its entries and leaves currentPath empty, so a close notice there,
        // or one without a preceding copy notice, is an error.
        if (!s_.extracting || s_.currentPath.empty()) {
            ThrowRuntimeError("Cabinet entry order is invalid.");
        }
        s_.outputHandle = -1;
        // The file is closed before hashing, so a failed close is reported and the hash is taken
        // from what was written to the target path.
        if (output_.Close() != 0) ThrowRuntimeError("Cannot finish extracted file.");
        const InstallEntry& row = s_.rows->at(s_.currentPath);
        if (HashFile(target_) != row.sha256) {
            ThrowRuntimeError("Installer payload failed SHA-256 verification.");
        }
        // Clearing the path makes a second close notice for the same entry fail the order check.
        s_.currentPath.clear();
        if (s_.progress != nullptr && *s_.progress) {
            // Extraction fills the range from 5 to 70 percent: with 50 of 200 rows handled, 65 *
            // 50 / 200 is 16 in whole numbers, so 21 is reported. Multiplying first keeps the
            // fraction from rounding to zero.
            const std::uint64_t rows = s_.rows->size();
            (*s_.progress)(static_cast<unsigned>(5 + 65 * s_.handled.size() / rows),
                           "Extracting game files");
        }
        return 1;
    }

    PayloadExtraction& s_;
    twplatform::FileHandle output_;
    // Set by CopyFile, then used by Write for the data and by CloseFile for the hash.
    std::filesystem::path target_;
};

}  // namespace

// The rows and the cancel flag are kept as pointers, so both must outlive this state.
PayloadExtraction::PayloadExtraction(PayloadView payloadView,
                                     const std::map<std::string, InstallEntry>& manifestRows,
                                     const std::atomic<bool>* cancelFlag)
    : payload(payloadView), rows(&manifestRows), cancel(cancelFlag) {
    for (const auto& [folded, row] : manifestRows) {
        // If two rows share a cabinet name, the second can never be marked as handled, and the
        // walk ends with the missing files error.
        byCabinetName.emplace(FoldAscii(row.cabinetName), folded);  // the first row wins
    }
}

// Runs one walk, counting or extracting as state.extracting says. The set of handled rows is not
// emptied here, so another walk over the same state needs it cleared first, or its entries would
// count as duplicates.
void ExtractPayloadCabinet(PayloadExtraction& state) {
    ExtractionIo io(state);
    std::unique_ptr<twplatform::CabinetDecoder> decoder = twplatform::CabinetDecoder::Create(io);
    if (!decoder) ThrowRuntimeError("Cannot open the installer cabinet.");

    // The header test gets a handle of its own, closed again before Copy opens the cabinet by
    // name.
    std::int64_t probe = io.Open(std::string(kPayloadCabinetName));
    twplatform::CabinetHeader header;
    if (probe == -1 || !decoder->IsCabinet(probe, header)) {
        if (probe != -1) io.Close(probe);
        ThrowRuntimeError("Installer resource is not a valid cabinet.");
    }
    io.Close(probe);

    const bool copied = decoder->Copy(std::string(kPayloadCabinetName),
                                      [&io](const CabinetNotification& n) { return io.Notify(n); });
    io.CloseOutput();
    decoder.reset();
    if (!copied) {
        // An empty error means that no callback objected, so the decoder itself rejected the data.
        ThrowRuntimeError(state.error.empty() ? "Installer cabinet is damaged." : state.error);
    }
    if (state.handled.size() < state.rows->size()) {
        ThrowRuntimeError("Installer cabinet is missing files.");
    }
}

}  // namespace twlauncher
