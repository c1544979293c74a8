/*
 * Hands out the installed generator or else one built on first use, seeded with the steady clock's
 * tick count cut to 32 bits.
 */
#include "phrases/KxPhraseRandom.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<KxPhraseRandom*> installed{nullptr};
}

KxPhraseRandom::KxPhraseRandom()
    : _engine(std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())) {}

KxPhraseRandom& KxPhraseRandom::shared() {
    if (auto* r = installed.load()) return *r;
    static KxPhraseRandom own;
    return own;
}

void KxPhraseRandom::setShared(KxPhraseRandom* random) { installed.store(random); }
