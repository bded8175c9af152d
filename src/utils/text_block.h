#pragma once

#include <QString>
#include <QStringView>

namespace qpos {

// Many short texts kept for long (the cells of a large report) stored in a
// few large shared buffers instead of one allocation each: every text handed
// out is an ordinary QString that shares its buffer, so a copy costs nothing
// and a change detaches it as usual. A buffer lives while any of its texts
// does; the block itself can go at any time.
class TextBlock {
public:
    explicit TextBlock(qsizetype chunkChars = 8192) : chunk_(chunkChars) {}
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;
    ~TextBlock();

    // A copy of `text` in the block; a null text stays null, an empty one empty.
    QString hold(QStringView text, bool isNull = false);
    QString hold(const QString& text) { return hold(QStringView(text), text.isNull()); }

private:
    qsizetype chunk_;
    QTypedArrayData<char16_t>* buffer_ = nullptr;  // one reference held by the block
    char16_t* begin_ = nullptr;
    qsizetype used_ = 0, capacity_ = 0;
};

}  // namespace qpos
