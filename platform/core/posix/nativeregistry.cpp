#include "platform/core/nativeregistry.h"

// No registry here: the store file serves.

bool NativeRegistryAvailable() { return false; }

std::unique_ptr<TNativeKey> OpenNativeKey(std::uint32_t /*root*/, const QStringList& /*parts*/,
                                          bool /*canCreate*/) {
    return nullptr;
}
