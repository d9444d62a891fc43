#include "platform/core/keystore.h"

// No registry here: the store file serves.
std::unique_ptr<TKeyStore> SystemRegistry() { return nullptr; }
