#pragma once
// A small Windows program file for version tests, built in memory: DOS
// header, PE header, one ".rsrc" section whose resource tree holds one
// version resource (RT_VERSION / 1 / language) with its fixed file info.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace petest {

struct PeOptions {
    bool pe64 = false;
    uint16_t version[4] = {1, 2, 3, 4};
    bool versionResource = true; // else an icon resource only
    uint32_t signature = 0xFEEF04BD;
    uint32_t sectionRawSize = 0; // 0: the resource section's real size
};

inline void put16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

inline QByteArray PeFile(const PeOptions& o = {}) {
    constexpr int kPe = 0x40, kRaw = 0x200;
    constexpr uint32_t kVa = 0x1000;
    const int optionalSize = o.pe64 ? 240 : 224;
    const int optional = kPe + 24;
    const int sectionTable = optional + optionalSize;

    // The resource section: three directory levels, a data entry, the data.
    QByteArray res(0x58 + 92, '\0');
    auto dir = [&](int at, uint32_t id, uint32_t target) {
        put16(res, at + 14, 1); // one id entry
        put32(res, at + 16, id);
        put32(res, at + 20, target);
    };
    dir(0x00, o.versionResource ? 16 : 3, 0x80000000u | 0x18);
    dir(0x18, 1, 0x80000000u | 0x30);
    dir(0x30, 0x409, 0x48);
    put32(res, 0x48, kVa + 0x58); // the data's address in the image
    put32(res, 0x4C, 92);
    // VS_VERSIONINFO: length, value length, type, key, padding, fixed info
    const int v = 0x58;
    put16(res, v, 92);
    put16(res, v + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    for (int i = 0; i < 16; ++i) put16(res, v + 6 + 2 * i, static_cast<uint16_t>(key[i]));
    put32(res, v + 40, o.signature);
    put32(res, v + 44, 0x00010000);
    put32(res, v + 48, uint32_t(o.version[0]) << 16 | o.version[1]);
    put32(res, v + 52, uint32_t(o.version[2]) << 16 | o.version[3]);

    QByteArray b(kRaw, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, kPe);
    b[kPe] = 'P';
    b[kPe + 1] = 'E';
    put16(b, kPe + 4, o.pe64 ? 0x8664 : 0x14C);
    put16(b, kPe + 6, 1); // sections
    put16(b, kPe + 20, static_cast<uint16_t>(optionalSize));
    put16(b, optional, o.pe64 ? 0x20B : 0x10B);
    const int count = optional + (o.pe64 ? 108 : 92);
    put32(b, count, 16);
    put32(b, count + 4 + 2 * 8, kVa); // the resource directory
    put32(b, count + 4 + 2 * 8 + 4, static_cast<uint32_t>(res.size()));
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (int i = 0; i < 8; ++i) b[sectionTable + i] = name[i];
    put32(b, sectionTable + 8, static_cast<uint32_t>(res.size()));
    put32(b, sectionTable + 12, kVa);
    put32(b, sectionTable + 16, o.sectionRawSize ? o.sectionRawSize : static_cast<uint32_t>(res.size()));
    put32(b, sectionTable + 20, kRaw);
    return b + res;
}

} // namespace petest
