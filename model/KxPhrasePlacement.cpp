/*
 * Keeps the installed placement in an atomic pointer, which stays null until setShared is called.
 */
#include "model/KxPhrasePlacement.h"

#include <atomic>

namespace {
std::atomic<KxPhrasePlacement*> installed{nullptr};
}

KxPhrasePlacement* KxPhrasePlacement::shared() { return installed.load(); }

void KxPhrasePlacement::setShared(KxPhrasePlacement* placement) { installed.store(placement); }
