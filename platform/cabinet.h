// Microsoft cabinet decoding over caller-supplied input and output (libmspack underneath).
//
// The decoder never opens a file of its own: it reads the cabinet through CabinetIo (so a
// cabinet can be decoded straight from bytes in memory), asks the caller through a
// notification for every file whether and where to write it, writes the data through
// CabinetIo::Write to the handle the caller returned, and tells the caller when each file is
// complete.
//
//   CabinetIo             open, read, seek, write and close of the caller's handles
//   CabinetHeader         the fixed header fields of a cabinet
//   CabinetNotification   what a notification reports
//   CabinetDecoder        IsCabinet (header probe) and Copy (the walk over the files)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace twplatform {

// Seek origins of CabinetIo::Seek.
enum class CabinetSeekOrigin { Start, Current, End };

// The caller's side of the decoder. Handles are the caller's own numbers; -1 is never a handle.
class CabinetIo {
  public:
    virtual ~CabinetIo() = default;
    // Opens the cabinet of that name for reading; a handle, or -1.
    virtual std::int64_t Open(const std::string& name) = 0;
    // Copies up to count bytes; the number copied (0 at the end), or -1.
    virtual std::int64_t Read(std::int64_t handle, void* buffer, std::uint32_t count) = 0;
    // The new position, or -1.
    virtual std::int64_t Seek(std::int64_t handle, std::int64_t distance,
                              CabinetSeekOrigin origin) = 0;
    // Writes to an output handle returned by a copy-file notification; the count written, or -1.
    virtual std::int64_t Write(std::int64_t handle, const void* buffer, std::uint32_t count) = 0;
    // Closes a handle that Open returned; 0, or -1.
    virtual int Close(std::int64_t handle) = 0;
};

// The fixed header of a cabinet.
struct CabinetHeader {
    std::uint32_t cabinetSize = 0;
    std::uint16_t folderCount = 0;
    std::uint16_t fileCount = 0;
    bool hasPrevious = false;  // part of a set, continued from an earlier cabinet
    bool hasNext = false;      // part of a set, continued in a later cabinet
};

enum class CabinetNotificationKind {
    CabinetInfo,    // the cabinet was opened; answer 0 to go on, -1 to abort
    PartialFile,    // the cabinet continues an earlier one; -1 aborts
    NextCabinet,    // the cabinet continues in a later one; -1 aborts
    CopyFile,       // a file begins (name, size): -1 aborts, 0 skips, else an output handle
    CloseFileInfo,  // a file's data is complete (handle): 1 accepts it, -1 aborts
};

struct CabinetNotification {
    CabinetNotificationKind kind = CabinetNotificationKind::CabinetInfo;
    std::string name;          // CopyFile, CloseFileInfo: the entry name as stored
    std::int64_t size = 0;     // CopyFile, CloseFileInfo: uncompressed size
    std::int64_t handle = -1;  // CloseFileInfo: the output handle CopyFile returned
};

using CabinetNotify = std::function<std::int64_t(const CabinetNotification&)>;

class CabinetDecoder {
  public:
    // A decoder working through io (which must outlive it); null when it cannot be made.
    static std::unique_ptr<CabinetDecoder> Create(CabinetIo& io);
    virtual ~CabinetDecoder() = default;

    // Reads the fixed header through an open handle (from its start) and answers whether it is
    // a cabinet; header receives its fields.
    virtual bool IsCabinet(std::int64_t handle, CabinetHeader& header) = 0;

    // Walks the cabinet of that name: CabinetInfo, then PartialFile / NextCabinet for a
    // cabinet of a set, then CopyFile and, for each file written, CloseFileInfo, in the
    // cabinet's file order. False when a notification aborted, the cabinet could not be read
    // or decoded (damaged data, a failed checksum, a failed write). An output handle whose file
    // failed is not closed here; the caller closes it.
    virtual bool Copy(const std::string& cabinetName, const CabinetNotify& notify) = 0;
};

}  // namespace twplatform
