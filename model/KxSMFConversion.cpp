/*
 * Keeps the one installed conversion in an atomic pointer, null until setShared stores one.
 */
#include "model/KxSMFConversion.h"

#include <atomic>

namespace {
std::atomic<KxSMFConversion*> installed{nullptr};
}

KxSMFConversion* KxSMFConversion::shared() { return installed.load(); }

void KxSMFConversion::setShared(KxSMFConversion* conversion) { installed.store(conversion); }
