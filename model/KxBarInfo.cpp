/*
 * Keeps a list of shared containers in which the two clef halves may be interleaved, while each
 * half stays sorted by start when entries go in through addContents. Lookups compare addresses, so
 * two containers with equal values count as different entries. nextContent relies on the sorting
 * to stop at its first match. The list's entries are dereferenced unchecked, so it must hold no
 * null; archiveFault reports one that came in from an archive.
 */
#include "model/KxBarInfo.h"

#include <typeinfo>

#include <algorithm>

#include "model/KxContainer.h"

bool KxBarInfo::contains(const KxContainer* container) const {
    return std::any_of(_barContents.begin(), _barContents.end(),
                       [container](const auto& c) { return c.get() == container; });
}

void KxBarInfo::addContents(const std::shared_ptr<KxContainer>& container) {
    if (!container) return;
    // One pass finds whether the container is listed already and where it
    // goes: before the first of its clef that it starts before (the index
    // of a song being read is built this way, note by note).
    const bool inGclef = container->inGclef();
    const int bar = container->bar(), beat = container->beat(), position = container->position();
    auto at = _barContents.end();
    for (auto it = _barContents.begin(); it != _barContents.end(); ++it) {
        const KxContainer& c = **it;
        if (&c == container.get()) return;
        // Once the place is found the loop still runs to the end, because the same container may
        // be listed further on and must then not be added again.
        if (at != _barContents.end() || c.inGclef() != inGclef) continue;
        // Bars decide first, then beats, then positions: a newcomer at 2/0/480 goes before an
        // entry at 2/1/0, since the bars match and beat 0 is less than 1. With an equal start it
        // goes after the entry already there; with no later entry in its half it goes at the very
        // end.
        if (bar != c.bar() ? bar < c.bar() : beat != c.beat() ? beat < c.beat() : position < c.position()) at = it;
    }
    _barContents.insert(at, container);
}

void KxBarInfo::removeContents(const KxContainer* container) {
    std::erase_if(_barContents, [container](const auto& c) { return c.get() == container; });
}

std::ptrdiff_t KxBarInfo::indexOfContents(const KxContainer* container) const {
    for (std::size_t i = 0; i < _barContents.size(); ++i)
        if (_barContents[i].get() == container) return std::ptrdiff_t(i);
    return -1;
}

void KxBarInfo::insertContentsAt(std::size_t index, const std::shared_ptr<KxContainer>& container) {
    if (!container || contains(container.get())) return;
    // The index is clamped, so 9 in a list of three appends. The start is not compared: the
    // caller's index alone decides the order.
    _barContents.insert(_barContents.begin() + std::ptrdiff_t(std::min(index, _barContents.size())), container);
}

std::shared_ptr<KxContainer> KxBarInfo::nextContent(const KxContainer* container) const {
    if (!container) return nullptr;
    // The container itself need not be listed. Entries starting at the same place are passed over,
    // as startsBefore is strict.
    for (const auto& c : _barContents)
        if (c->inGclef() == container->inGclef() && container->startsBefore(*c)) return c;
    return nullptr;
}

void KxBarInfo::encodeWithCoder(vd::ArchiveWriter& coder) const {
    // Nothing sets the track, so it is always written as nil.
    coder.encodeBackReference(vd::ArchiveValue());
    coder.encodeObjectList(_barContents);
}

void KxBarInfo::initWithCoder(vd::ArchiveReader& coder) {
    // The value is dropped, but it must be read to keep the following reads in step with what
    // encodeWithCoder wrote.
    coder.decodeBackReference<vd::Archivable>();
    auto contents = coder.decodeObjectList<KxContainer>();
    if (coder.failed()) return;
    _track = nullptr;
    _barContents = std::move(contents);
}

std::optional<std::string> KxBarInfo::archiveFault() const {
    // The verdict covers this exact class only: a derived object gets nullopt, while an empty
    // string means no fault was found.
    if (typeid(*this) != typeid(KxBarInfo)) return std::nullopt;
    for (const auto& c : _barContents)
        if (!c) return std::string("a list holds an object of the wrong class");
    return std::string();
}
