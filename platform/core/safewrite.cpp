#include "platform/core/safewrite.h"

std::optional<QByteArrayView> TContent::PieceAt(std::int64_t at, QByteArray& buffer) const {
    if (!m_read) return m_bytes.sliced(qMin(qsizetype(at), m_bytes.size()));
    // A fixed piece at a time: a copy holds no more of its file than this.
    static constexpr qsizetype kPiece = 256 * 1024;
    if (buffer.isEmpty()) buffer = QByteArray(kPiece, Qt::Uninitialized);
    const std::int64_t n = m_read(at, buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    return QByteArrayView(buffer.constData(), qsizetype(n));
}

std::optional<QByteArrayView> TContent::Whole(QByteArray& hold) const {
    if (!m_read) return m_bytes;
    static constexpr qsizetype kChunk = 64 * 1024;
    // Room for the whole at once where its size is known, and one chunk more
    // to see the end, so that the content is not held twice while it grows.
    hold = QByteArray(qsizetype(qMax<std::int64_t>(m_sizeHint, 0)) + kChunk, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (hold.size() - got < kChunk) hold.resize(got + kChunk);
        const std::int64_t n = m_read(got, hold.data() + got, hold.size() - got);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += qsizetype(n);
    }
    hold.resize(got);
    return QByteArrayView(hold);
}
