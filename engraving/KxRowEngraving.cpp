/*
 * Stores and hands out what the engraving passes decided for one staff row. Writers reach a
 * container's values through entry and the curve lists through pointers; readers go through the
 * const getters, which fall back to shared defaults instead of failing. Each entry pairs its
 * values with a weak pointer to the container, and that pointer decides whether the entry still
 * counts.
 */
#include "engraving/KxRowEngraving.h"

#include "model/KxContainer.h"

namespace {

const KxContainerEngraving kDefaults;
const std::vector<KxSlurInfo> kNoCurves;

// Guards the array index: the curve arrays hold two parts, so any other number would read past
// them.
bool validPart(int part) { return part == 0 || part == 1; }

}  // namespace

const KxContainerEngraving& KxRowEngraving::of(const KxContainer* container) const {
    if (!container) return kDefaults;
    const auto it = _entries.find(container);
    // While the owner lives no other object can sit at its address, so a
    // live owner means the entry is this container's.
    if (it == _entries.end() || it->second.owner.expired()) return kDefaults;
    return it->second.values;
}

KxNotationGlyph KxRowEngraving::headImageAt(const KxContainer* c, std::size_t head) const {
    const auto& images = of(c).headImages;
    // The list is empty for a container without an entry, so the index is checked before use.
    return head < images.size() ? images[head] : KxNotationGlyph::None;
}

KxNotationGlyph KxRowEngraving::accidentalImageAt(const KxContainer* c, std::size_t head) const {
    const auto& images = of(c).accidentalImages;
    return head < images.size() ? images[head] : KxNotationGlyph::None;
}

const std::vector<KxSlurInfo>& KxRowEngraving::slurInfos(int part, bool inGclef) const {
    return validPart(part) ? _slurInfos[std::size_t(part)][inGclef ? 1 : 0] : kNoCurves;
}

const std::vector<KxSlurInfo>& KxRowEngraving::tieInfos(int part, bool inGclef) const {
    return validPart(part) ? _tieInfos[std::size_t(part)][inGclef ? 1 : 0] : kNoCurves;
}

std::vector<KxSlurInfo>* KxRowEngraving::slurList(int part, bool inGclef) {
    return validPart(part) ? &_slurInfos[std::size_t(part)][inGclef ? 1 : 0] : nullptr;
}

std::vector<KxSlurInfo>* KxRowEngraving::tieList(int part, bool inGclef) {
    return validPart(part) ? &_tieInfos[std::size_t(part)][inGclef ? 1 : 0] : nullptr;
}

std::vector<KxRowEngraving::CurveStep>* KxRowEngraving::slurSteps(int part, bool inGclef) {
    return validPart(part) ? &_slurSteps[std::size_t(part)][inGclef ? 1 : 0] : nullptr;
}

std::vector<KxRowEngraving::CurveStep>* KxRowEngraving::tieSteps(int part, bool inGclef) {
    return validPart(part) ? &_tieSteps[std::size_t(part)][inGclef ? 1 : 0] : nullptr;
}

KxContainerEngraving& KxRowEngraving::entry(const KxContainer& container) {
    auto [it, made] = _entries.try_emplace(&container);
    if (made || it->second.owner.expired()) {
        // A container not held by a shared pointer gives an empty weak pointer, so its entry
        // counts as expired and the next call resets it.
        it->second.owner = container.weak_from_this();
        it->second.values = KxContainerEngraving{};
    }
    return it->second.values;
}

void KxRowEngraving::dropGone() {
    std::erase_if(_entries, [](const auto& e) { return e.second.owner.expired(); });
}

void KxRowEngraving::clearDecisions() {
    // Only the values are reset; the owner stays, so entry still recognises a live container and
    // does not make its slot anew.
    for (auto& [container, slot] : _entries) slot.values = KxContainerEngraving();
    for (auto* curves : {&_tieInfos, &_slurInfos})
        for (auto& half : *curves)
            for (auto& list : half) list.clear();
    for (auto* steps : {&_tieSteps, &_slurSteps})
        for (auto& half : *steps)
            for (auto& list : half) list.clear();
}
