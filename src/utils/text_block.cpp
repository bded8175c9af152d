/*
 * Packs texts one after another into a shared, reference-counted buffer and returns strings that
 * point into it. The block and each returned text hold one reference, and whoever drops the last
 * one frees the buffer.
 */
#include "utils/text_block.h"

#include <algorithm>
#include <cstring>

namespace qpos {

TextBlock::~TextBlock() {
    if (buffer_ && !buffer_->deref()) QTypedArrayData<char16_t>::deallocate(buffer_);
}

QString TextBlock::hold(QStringView text, bool isNull) {
    if (isNull) return {};
    if (text.isEmpty()) return QString::fromLatin1("");
    // Each text ends in a terminating zero, as a QString's own data does.
    const qsizetype need = text.size() + 1;
    if (!buffer_ || capacity_ - used_ < need) {
        if (buffer_ && !buffer_->deref()) QTypedArrayData<char16_t>::deallocate(buffer_);
        // A text longer than a chunk gets a buffer of its exact need: 10000 characters take 10001.
        const qsizetype capacity = std::max(chunk_, need);
        auto [header, data] = QTypedArrayData<char16_t>::allocate(capacity);
        buffer_ = header;
        begin_ = data;
        used_ = 0;
        capacity_ = capacity;
    }
    char16_t* at = begin_ + used_;
    std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    at[text.size()] = u'\0';
    used_ += need;
    // This reference belongs to the returned string, whose destructor releases it.
    buffer_->ref();
    return QString(QString::DataPointer(buffer_, at, text.size()));
}

}  // namespace qpos
