#pragma once
// Many short texts made in shared allocations, for readers that turn a file
// into thousands of field texts. Each text holds one reference to its block,
// so making and freeing a table's worth of texts costs an allocation per
// block instead of one per text, and the texts lie side by side in memory.
// A text made here is an ordinary QString: it outlives the TextBlock, and
// changing it copies it out first as any shared text does. The block's
// memory goes when its last text goes (one kept text keeps its block).
#include <QString>
#include <cstddef>

namespace rt {

class TextBlock {
public:
    TextBlock() = default;
    ~TextBlock() { drop(); }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // The UTF-8 bytes s[0..n): ASCII is widened into the block; anything
    // else, and a long text, is decoded into an allocation of its own.
    QString FromUtf8(const char* s, size_t n) {
        const qsizetype len = static_cast<qsizetype>(n);
        // The usual field: a short ASCII text with room left in the block.
        if (len > 0 && len < left_ && len <= kLongest && widen(s, len, at_)) {
            char16_t* out = at_;
            out[len] = 0; // Qt keeps every text's data terminated (utf16() hands it out as is)
            at_ += len + 1;
            left_ -= len + 1;
            return share(out, len);
        }
        return fromUtf8Slow(s, len);
    }
    // The UTF-8 s[0..n) for a value that repeats from record to record;
    // kept is empty or already holds that text. Kept's characters are shared
    // while they lie in the current block; otherwise kept is made (anew)
    // first. A text that cannot lie in a block is copied as usual.
    QString Repeat(QString& kept, const char* s, size_t n);

    // Characters per block (each text also takes one for its terminator).
    static constexpr qsizetype kBlockChars = 2040;
    // Longer texts get an allocation of their own.
    static constexpr qsizetype kLongest = 255;

private:
    static bool fits(const char* s, qsizetype n);
    // Widens s[0..n) into out; false at a byte that is not ASCII.
    static bool widen(const char* s, qsizetype n, char16_t* out);
    QString fromUtf8Slow(const char* s, qsizetype len);
    bool owns(const QString& text) const;
    // A text of the block's characters at..at+n, with one of the references
    // taken ahead: a reference per text would be an atomic operation each.
    QString share(const char16_t* at, qsizetype n) {
        if (!spare_) takeReferences();
        --spare_;
        return QString(QString::DataPointer(d_, const_cast<char16_t*>(at), n));
    }
    void takeReferences();
    void drop();
    QTypedArrayData<char16_t>* d_ = nullptr;
    char16_t* begin_ = nullptr;
    char16_t* at_ = nullptr;
    qsizetype left_ = 0;
    int spare_ = 0; // references held on d_ beyond the block's own, for texts to come
};

} // namespace rt
