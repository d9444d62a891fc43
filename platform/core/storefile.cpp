#include "platform/core/storefile.h"

#include "platform/core/safewrite.h"

ReplaceResult ReplaceStore(const QString& file, const QByteArray& bytes) {
    TWriteAttributes attributes;
    // Never part old, part new: a folder that refuses the new file fails.
    attributes.MayRewriteInPlace = false;
    switch (ReplaceFileContent(file, bytes, attributes)) {
        case TWriteFault::None:
            return ReplaceResult::Ok;
        // Nothing is changed, and a shorter text may still fit.
        case TWriteFault::NoRoom:
        case TWriteFault::WriteFailed:
            return ReplaceResult::Refused;
        default:
            return ReplaceResult::Failed;
    }
}
