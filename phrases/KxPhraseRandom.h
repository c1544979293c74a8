#pragma once
// The random source of the walking-bass and fill variations. One generator
// serves the program; it starts seeded from the clock, and tests seed it so
// that a rendering repeats. Used on the main thread only (rendering runs
// there).

#include <cstdint>
#include <random>

class KxPhraseRandom {
public:
    KxPhraseRandom();
    virtual ~KxPhraseRandom() = default;
    explicit KxPhraseRandom(std::uint32_t seed) : _engine(seed) {}

    void seed(std::uint32_t seed) { _engine.seed(seed); }
    // A fresh non-negative number on every call.
    virtual std::uint32_t next() { return std::uint32_t(_engine() & 0x7FFFFFFFu); }

    // The generator in use: the installed one, else the program's own.
    static KxPhraseRandom& shared();
    // Installs a generator (not owned); null restores the program's own.
    static void setShared(KxPhraseRandom* random);

private:
    std::mt19937 _engine;
};
