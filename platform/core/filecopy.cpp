#include "platform/core/filecopy.h"

bool CopyFileReplacing(const QString& source, const QString& target, TCopyFault* fault,
                       TLinkAtTarget link) {
    const TCopyFault f = CopyReplacing(source, target, link);
    if (fault) *fault = f;
    return f == TCopyFault::None;
}

TCopyFault CopyFaultOf(TWriteFault fault) {
    switch (fault) {
        case TWriteFault::None:
            return TCopyFault::None;
        case TWriteFault::BadName:
            return TCopyFault::BadName;
        case TWriteFault::TargetIsFolder:
            return TCopyFault::TargetIsFolder;
        case TWriteFault::TargetIsSpecial:
            return TCopyFault::TargetIsSpecial;
        case TWriteFault::TargetReadOnly:
            return TCopyFault::TargetReadOnly;
        case TWriteFault::NoTemporary:
            return TCopyFault::NoTemporary;
        case TWriteFault::NoRoom:
            return TCopyFault::NoRoom;
        case TWriteFault::WriteFailed:
            return TCopyFault::WriteFailed;
        case TWriteFault::RenameFailed:
        case TWriteFault::Vetoed:  // a copy asks for no last look
            return TCopyFault::RenameFailed;
    }
    return TCopyFault::WriteFailed;
}
