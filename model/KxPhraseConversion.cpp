/*
 * Keeps the installed conversion in an atomic pointer, so threads can read or replace it without a
 * data race.
 */
#include "model/KxPhraseConversion.h"

#include <atomic>

namespace {
std::atomic<KxPhraseConversion*> installed{nullptr};
}

KxPhraseConversion* KxPhraseConversion::shared() { return installed.load(); }

void KxPhraseConversion::setShared(KxPhraseConversion* conversion) { installed.store(conversion); }
