#include "platform/fs/FileVersion.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs {

namespace {

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedInfoSize = 52;
// Version resources are a few kilobytes; a larger entry is no version resource.
constexpr uint32_t kMaxVersionResource = 1 << 20;

// Reads at file offsets; every read is checked against the file's size, so a
// damaged or cut file ends the look-up instead of reading past its end.
class Reader {
public:
    explicit Reader(const QString& hostPath) {
        fd_ = ::open(QFile::encodeName(hostPath).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
    }
    ~Reader() {
        if (fd_ >= 0) ::close(fd_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Read(uint64_t offset, void* out, size_t n) const {
        if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
        auto* p = static_cast<char*>(out);
        while (n > 0) {
            const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
            if (got <= 0) return false;
            p += got;
            offset += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    bool U16(uint64_t offset, uint16_t* v) const {
        unsigned char b[2];
        if (!Read(offset, b, 2)) return false;
        *v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool U32(uint64_t offset, uint32_t* v) const {
        unsigned char b[4];
        if (!Read(offset, b, 4)) return false;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

uint32_t Le32(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint16_t Le16(const unsigned char* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

struct Section {
    uint32_t va, extent, raw, rawSize;
};

// The file offset of an address of the loaded image.
bool FileOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t length, uint64_t* offset) {
    for (const Section& s : sections) {
        if (rva < s.va || rva - s.va >= s.extent) continue;
        const uint32_t into = rva - s.va;
        if (into > s.rawSize || length > s.rawSize - into) return false; // not in the file's bytes
        *offset = uint64_t(s.raw) + into;
        return true;
    }
    return false;
}

// One level of the resource tree: the entry of the given id, else (id 0)
// the first entry; its offset in the resource section and whether it is a
// sub-directory.
bool ResourceEntry(const Reader& r, uint64_t section, uint32_t sectionSize, uint32_t dir, uint32_t id, uint32_t* target,
                   bool* subdir) {
    unsigned char head[16];
    if (dir > sectionSize || sectionSize - dir < 16 || !r.Read(section + dir, head, 16)) return false;
    const uint32_t named = Le16(head + 12), ids = Le16(head + 14);
    const uint32_t count = named + ids;
    if (uint64_t(dir) + 16 + uint64_t(count) * 8 > sectionSize) return false;
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char e[8];
        if (!r.Read(section + dir + 16 + uint64_t(i) * 8, e, 8)) return false;
        const uint32_t name = Le32(e), data = Le32(e + 4);
        const bool byName = (name & 0x80000000u) != 0;
        if (id != 0 && (byName || name != id)) continue;
        *subdir = (data & 0x80000000u) != 0;
        *target = data & 0x7FFFFFFFu;
        return *target < sectionSize;
    }
    return false;
}

QString Version(const QString& hostPath) {
    const Reader r(hostPath);
    uint16_t mz = 0;
    uint32_t peAt = 0;
    if (!r.U16(0, &mz) || mz != 0x5A4D || !r.U32(0x3C, &peAt)) return {};
    unsigned char coff[24];
    if (!r.Read(peAt, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0) return {};
    const uint32_t sectionCount = Le16(coff + 6), optionalSize = Le16(coff + 20);
    const uint64_t optional = uint64_t(peAt) + 24;
    uint16_t magic = 0;
    if (!r.U16(optional, &magic)) return {};
    // Counts and data directories sit further in for the 64-bit form.
    const uint32_t countAt = magic == 0x10B ? 92 : magic == 0x20B ? 108 : 0;
    if (countAt == 0 || optionalSize < countAt + 4) return {};
    uint32_t dirCount = 0;
    if (!r.U32(optional + countAt, &dirCount) || dirCount < 3 || optionalSize < countAt + 4 + 3 * 8) return {};
    uint32_t resRva = 0, resSize = 0;
    if (!r.U32(optional + countAt + 4 + 2 * 8, &resRva) || !r.U32(optional + countAt + 4 + 2 * 8 + 4, &resSize)) return {};
    if (resRva == 0 || resSize == 0) return {};

    std::vector<Section> sections;
    const uint64_t table = optional + optionalSize;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        unsigned char s[40];
        if (!r.Read(table + uint64_t(i) * 40, s, 40)) return {};
        const uint32_t virtualSize = Le32(s + 8), va = Le32(s + 12), rawSize = Le32(s + 16), raw = Le32(s + 20);
        sections.push_back({va, virtualSize ? virtualSize : rawSize, raw, rawSize});
    }
    // The resource tree's offsets count from the start of its directory.
    uint64_t res = 0;
    const Section* holder = nullptr;
    for (const Section& s : sections)
        if (resRva >= s.va && resRva - s.va < s.extent) holder = &s;
    if (!holder || !FileOffset(sections, resRva, 16, &res)) return {};
    const uint32_t resBytes = holder->rawSize - (resRva - holder->va);

    // Type RT_VERSION, then the first name and the first language.
    uint32_t at = 0;
    bool subdir = false;
    if (!ResourceEntry(r, res, resBytes, 0, kRtVersion, &at, &subdir) || !subdir) return {};
    if (!ResourceEntry(r, res, resBytes, at, 0, &at, &subdir) || !subdir) return {};
    if (!ResourceEntry(r, res, resBytes, at, 0, &at, &subdir) || subdir) return {};
    unsigned char leaf[16];
    if (resBytes - at < 16 || !r.Read(res + at, leaf, 16)) return {};
    const uint32_t dataRva = Le32(leaf), dataSize = Le32(leaf + 4);
    if (dataSize < 40 + kFixedInfoSize || dataSize > kMaxVersionResource) return {};
    uint64_t data = 0;
    if (!FileOffset(sections, dataRva, dataSize, &data)) return {};
    std::vector<unsigned char> info(dataSize);
    if (!r.Read(data, info.data(), info.size())) return {};

    // VS_VERSIONINFO: length, value length, type, the key, then the fixed
    // file information on a four-byte boundary.
    const uint16_t length = Le16(info.data()), valueLength = Le16(info.data() + 2);
    if (length < 40 + kFixedInfoSize || length > dataSize || valueLength < kFixedInfoSize) return {};
    static const char16_t kKey[] = u"VS_VERSION_INFO";
    for (size_t i = 0; i < 16; ++i)
        if (Le16(info.data() + 6 + 2 * i) != static_cast<uint16_t>(kKey[i])) return {};
    const unsigned char* fixed = info.data() + 40; // 6 + 32 bytes of key, aligned
    if (Le32(fixed) != kFixedSignature) return {};
    const uint32_t ms = Le32(fixed + 8), ls = Le32(fixed + 12);
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
}

} // namespace

QString FileVersionText(const QString& hostPath) {
    if (hostPath.isEmpty()) return {};
    return Version(hostPath);
}

} // namespace fs
