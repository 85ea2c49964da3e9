/*
 * Unpacks cabinet archives with libmspack while all file access goes through the caller's
 * CabinetIo. Create hands the library a table of the Sys functions below, which turn its file
 * calls into calls on CabinetIo handles. Copy checks the header itself, opens the cabinet through
 * the library and asks the notify callback about each file. A handle returned by that callback
 * reaches the library through pendingOutput, which SysOpen takes when the library opens its
 * output, so one file is written at a time.
 */
#include "platform/cabinet.h"

#include <mspack.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace twplatform {
namespace {

// libmspack's system interface carrying the caller's CabinetIo. Files opened for reading are
// the caller's handles; the one file opened for writing is the output handle of the current
// copy-file notification.
struct IoSystem {
    mspack_system base;  // first, so the library's pointer converts back
    CabinetIo* io = nullptr;
    // Set by Copy just before extraction and taken by SysOpen; -1 means that no output is waiting.
    std::int64_t pendingOutput = -1;
};

struct IoFile {
    IoSystem* system = nullptr;
    std::int64_t handle = -1;
    // Marks a handle the caller owns: it can be written but not read or moved, and SysClose leaves
    // it open.
    bool output = false;
};

IoSystem* SystemOf(mspack_system* self) { return reinterpret_cast<IoSystem*>(self); }
IoFile* FileOf(mspack_file* file) { return reinterpret_cast<IoFile*>(file); }

mspack_file* SysOpen(mspack_system* self, const char* filename, int mode) {
    IoSystem* sys = SystemOf(self);
    // The caller is a C library, so running out of memory is reported as null rather than by an
    // exception.
    auto* file = new (std::nothrow) IoFile;
    if (file == nullptr) return nullptr;
    file->system = sys;
    if (mode == MSPACK_SYS_OPEN_READ) {
        file->handle = sys->io->Open(filename ? filename : "");
    } else if (mode == MSPACK_SYS_OPEN_WRITE && sys->pendingOutput != -1) {
        file->handle = sys->pendingOutput;
        file->output = true;
        // Taken once: a second open for writing during the same extraction fails instead of
        // sharing the handle.
        sys->pendingOutput = -1;
    }
    // Also reached by other open modes and by a write with no output waiting, since the handle is
    // then still -1.
    if (file->handle == -1) {
        delete file;
        return nullptr;
    }
    return reinterpret_cast<mspack_file*>(file);
}

// The output handle stays open: its owner closes it after the close-file notification.
void SysClose(mspack_file* f) {
    IoFile* file = FileOf(f);
    if (file == nullptr) return;
    if (!file->output) file->system->io->Close(file->handle);
    delete file;
}

int SysRead(mspack_file* f, void* buffer, int bytes) {
    IoFile* file = FileOf(f);
    if (file->output || bytes < 0) return -1;
    std::int64_t got =
        file->system->io->Read(file->handle, buffer, static_cast<std::uint32_t>(bytes));
    return got < 0 ? -1 : static_cast<int>(got);
}

int SysWrite(mspack_file* f, void* buffer, int bytes) {
    IoFile* file = FileOf(f);
    if (!file->output || bytes < 0) return -1;
    std::int64_t put =
        file->system->io->Write(file->handle, buffer, static_cast<std::uint32_t>(bytes));
    return put < 0 ? -1 : static_cast<int>(put);
}

int SysSeek(mspack_file* f, off_t offset, int mode) {
    IoFile* file = FileOf(f);
    if (file->output) return -1;
    CabinetSeekOrigin origin = mode == MSPACK_SYS_SEEK_START ? CabinetSeekOrigin::Start
                               : mode == MSPACK_SYS_SEEK_CUR ? CabinetSeekOrigin::Current
                                                             : CabinetSeekOrigin::End;
    // The choice above turns an unknown mode into End, so it is refused here before any seek is
    // made.
    if (mode != MSPACK_SYS_SEEK_START && mode != MSPACK_SYS_SEEK_CUR &&
        mode != MSPACK_SYS_SEEK_END) {
        return -1;
    }
    // CabinetIo returns the new position, while the library expects 0 for success.
    return file->system->io->Seek(file->handle, offset, origin) < 0 ? -1 : 0;
}

off_t SysTell(mspack_file* f) {
    IoFile* file = FileOf(f);
    if (file->output) return -1;
    // A move of zero bytes from the current place reports the position without changing it.
    return static_cast<off_t>(file->system->io->Seek(file->handle, 0, CabinetSeekOrigin::Current));
}

// Messages are dropped; Copy learns of failures from null results and error codes.
void SysMessage(mspack_file*, const char*, ...) {}
void* SysAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void SysFree(void* p) { std::free(p); }
// The library passes the source first, memmove takes the destination first.
void SysCopy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

// Cabinet numbers are little-endian. Building them from bytes works for any host byte order and
// alignment: 34 12 in hex gives 0x1234.
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Le32(const unsigned char* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit after moving 24 bits.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The library keeps the address of system_ inside this object, so the object must stay where it
// was built; Create makes it in place on the heap.
class MspackDecoder final : public CabinetDecoder {
  public:
    explicit MspackDecoder(CabinetIo& io) {
        // The library refuses a table with one of its functions left null, and then gives no
        // decoder.
        system_.base.open = SysOpen;
        system_.base.close = SysClose;
        system_.base.read = SysRead;
        system_.base.write = SysWrite;
        system_.base.seek = SysSeek;
        system_.base.tell = SysTell;
        system_.base.message = SysMessage;
        system_.base.alloc = SysAlloc;
        system_.base.free = SysFree;
        system_.base.copy = SysCopy;
        system_.base.null_ptr = nullptr;
        system_.io = &io;
        decoder_ = mspack_create_cab_decompressor(&system_.base);
    }
    ~MspackDecoder() override {
        // Runs before the members go away, because the library still frees its memory through
        // system_.
        if (decoder_ != nullptr) mspack_destroy_cab_decompressor(decoder_);
    }
    bool ok() const { return decoder_ != nullptr; }

    bool IsCabinet(std::int64_t handle, CabinetHeader& header) override {
        CabinetIo& io = *system_.io;
        unsigned char fixed[36];
        if (io.Seek(handle, 0, CabinetSeekOrigin::Start) != 0) return false;
        std::uint32_t have = 0;
        // A read may return fewer bytes than asked, say 20 and then 16, so it repeats until all 36
        // are there; the end of the file or an error before that means no cabinet.
        while (have < sizeof fixed) {
            std::int64_t got = io.Read(handle, fixed + have, sizeof fixed - have);
            if (got <= 0) return false;
            have += static_cast<std::uint32_t>(got);
        }
        // Byte 25 is the major format version, and only 1 is accepted. The header is left
        // untouched when this check fails.
        if (std::memcmp(fixed, "MSCF", 4) != 0 || fixed[25] != 1) return false;
        header.cabinetSize = Le32(fixed + 8);
        header.folderCount = Le16(fixed + 26);
        header.fileCount = Le16(fixed + 28);
        const std::uint16_t flags = Le16(fixed + 30);
        header.hasPrevious = (flags & MSCAB_HDR_PREVCAB) != 0;
        header.hasNext = (flags & MSCAB_HDR_NEXTCAB) != 0;
        // Leaves the handle at the start again, so the caller can read the cabinet from its first
        // byte.
        return io.Seek(handle, 0, CabinetSeekOrigin::Start) == 0;
    }

    bool Copy(const std::string& cabinetName, const CabinetNotify& notify) override {
        // The set flags are read from the header first: a cabinet of a set is refused before
        // the library follows names of cabinets that are not there.
        CabinetHeader header;
        std::int64_t probe = system_.io->Open(cabinetName);
        if (probe == -1) return false;
        bool isCabinet = IsCabinet(probe, header);
        // The probe has its own handle, closed before the library opens the cabinet again by name.
        system_.io->Close(probe);
        if (!isCabinet) return false;

        CabinetNotification n;
        n.kind = CabinetNotificationKind::CabinetInfo;
        // In every notification an answer of -1 stops the copy.
        if (notify(n) == -1) return false;
        if (header.hasPrevious) {
            n.kind = CabinetNotificationKind::PartialFile;
            if (notify(n) == -1) return false;
        }
        if (header.hasNext) {
            n.kind = CabinetNotificationKind::NextCabinet;
            if (notify(n) == -1) return false;
        }

        mscabd_cabinet* cab = decoder_->open(decoder_, const_cast<char*>(cabinetName.c_str()));
        if (cab == nullptr) return false;
        // From here on the cabinet is open, so failures clear this flag instead of returning, and
        // the close at the end always runs.
        bool good = true;
        if ((cab->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB)) != 0) {
            n = {};
            n.kind = (cab->flags & MSCAB_HDR_PREVCAB) ? CabinetNotificationKind::PartialFile
                                                      : CabinetNotificationKind::NextCabinet;
            good = notify(n) != -1;
        }
        for (mscabd_file* file = cab->files; good && file != nullptr; file = file->next) {
            n = {};
            n.kind = CabinetNotificationKind::CopyFile;
            n.name = file->filename ? file->filename : "";
            n.size = file->length;
            // The answer decides what happens to the file: -1 ends the copy, 0 skips this file,
            // anything else is the handle to write it to.
            std::int64_t out = notify(n);
            if (out == -1) {
                good = false;
                break;
            }
            if (out == 0) continue;
            system_.pendingOutput = out;
            // The name is only a placeholder: SysOpen ignores it for writing and uses the pending
            // handle.
            int err = decoder_->extract(decoder_, file, const_cast<char*>("output"));
            // If extraction failed before opening its output, the handle would still be waiting;
            // clearing it keeps a later open from taking it.
            system_.pendingOutput = -1;
            if (err != MSPACK_ERR_OK) {
                good = false;
                break;
            }
            // The notification still carries the file's name and size; with the handle added, the
            // caller can finish and close its output.
            n.kind = CabinetNotificationKind::CloseFileInfo;
            n.handle = out;
            if (notify(n) == -1) good = false;
        }
        decoder_->close(decoder_, cab);
        return good;
    }

  private:
    IoSystem system_{};
    mscab_decompressor* decoder_ = nullptr;
};

}  // namespace

std::unique_ptr<CabinetDecoder> CabinetDecoder::Create(CabinetIo& io) {
    // The decoder keeps a pointer to io, so io must outlive it.
    auto decoder = std::make_unique<MspackDecoder>(io);
    if (!decoder->ok()) return nullptr;
    return decoder;
}

}  // namespace twplatform
