/*
 * Narrows a catalog in steps: the filters choose the entries, a group gives its variations, group
 * and variation give the listed entries, and the marked ones fill the slots. Entries are shared
 * pointers, so the play mark lives in the entry itself and shows in each list that holds it.
 * updateCatalog() has to come first, because the later steps read only what it kept.
 */
#include "phrases/KxPhrasePaletteModel.h"

#include <algorithm>

#include "phrases/KxPhrase.h"
#include "phrases/KxPhraseIndex.h"

namespace {

// Searches the list instead of using a set, so that the values keep the order in which the catalog
// first shows them.
template <class T>
void appendOnce(std::vector<T>& list, const T& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

bool KxPhrasePaletteModel::tempoClassAdmits(int tag, int tempo) {
    switch (tag) {
        case kTempoFast: return tempo > 160;
        case kTempoMedium: return tempo >= 91 && tempo <= 160;
        case kTempoSlow: return tempo <= 90;
        default: return true;
    }
}

std::optional<int> KxPhrasePaletteModel::slotOfRehearsalKey(const std::string& key) {
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (key == KxPhrase::kRehearsalKeys[slot]) return slot;
    return std::nullopt;
}

std::vector<std::string> KxPhrasePaletteModel::stylesOf(const std::vector<Entry>& catalog) {
    std::vector<std::string> styles{kAllStyles};
    for (const auto& e : catalog)
        if (e) appendOnce(styles, e->phraseStyle());
    return styles;
}

void KxPhrasePaletteModel::updateCatalog(const std::vector<Entry>& catalog, const std::string& style, int tempoTag,
                                         std::optional<TimeSignature> sentence) {
    _phraseCatalog.clear();
    _phraseList.clear();
    _variationList.clear();
    _instrumentList.clear();
    _rehearsalList = {};
    // The lists are emptied before this return, so without a sentence no entries of an earlier one
    // stay behind.
    if (!sentence) return;
    for (const auto& e : catalog) {
        if (!e) continue;
        if (style != kAllStyles && style != e->phraseStyle()) continue;
        if (!tempoClassAdmits(tempoTag, e->tempo())) continue;
        // Both numbers must match: a 6/8 phrase is kept out of a 3/4 sentence although their bars
        // are equally long.
        if (e->numeratorOfTimeSig() != sentence->numerator || e->denominatorOfTimeSig() != sentence->denominator)
            continue;
        // The slots were emptied above, so a mark left from before would show a checked entry that
        // sits in no slot.
        e->setPlay(false);
        _phraseCatalog.push_back(e);
    }
    for (const auto& e : _phraseCatalog) appendOnce(_phraseList, e->groupName());
}

void KxPhrasePaletteModel::updateVariation(const std::optional<std::string>& group) {
    _variationList.clear();
    _instrumentList.clear();
    if (!group) return;
    for (const auto& e : _phraseCatalog)
        if (e->groupName() == *group) appendOnce(_variationList, e->variationName());
}

void KxPhrasePaletteModel::updateInstrument(const std::optional<std::string>& group,
                                            const std::optional<std::string>& variation) {
    _instrumentList.clear();
    if (!group || !variation) return;
    for (const auto& e : _phraseCatalog)
        if (e->groupName() == *group && e->variationName() == *variation) _instrumentList.push_back(e);
}

void KxPhrasePaletteModel::updateRehearsal() {
    _rehearsalList = {};
    int previous = 0;
    for (const auto& e : _phraseCatalog) {
        if (!e->isPlay()) continue;
        // A file without a rehearsal key (older files) auditions on its
        // instrument type's part, so it takes that type's slot.
        int slot = 0;
        // A key that names no slot takes the slot of the marked entry placed just before it, or
        // slot 0 if it is the first.
        if (const auto& key = e->rehearsaltrackName())
            slot = slotOfRehearsalKey(*key).value_or(previous);
        else if (e->instrumentType() >= 1 && e->instrumentType() <= kSlotCount)
            slot = e->instrumentType() - 1;
        // The earlier entry must lose its mark as well as its slot, or two checked entries would
        // claim one part.
        if (const auto& held = _rehearsalList[std::size_t(slot)]) held->setPlay(false);
        _rehearsalList[std::size_t(slot)] = e;
        previous = slot;
    }
}

void KxPhrasePaletteModel::clearRehearsal() {
    for (const auto& e : _phraseCatalog) e->setPlay(false);
    updateRehearsal();
}

void KxPhrasePaletteModel::deleteRehearsal(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    // Clearing the mark is what removes the entry: the refill rebuilds the slots from the marks
    // and would bring back an entry taken out of the array alone.
    if (const auto& e = _rehearsalList[std::size_t(slot)]) e->setPlay(false);
    updateRehearsal();
}

bool KxPhrasePaletteModel::hasRehearsal() const {
    return std::any_of(_rehearsalList.begin(), _rehearsalList.end(), [](const Entry& e) { return e != nullptr; });
}

int KxPhrasePaletteModel::highestRehearsalTempo() const {
    int tempo = 0;
    for (const auto& e : _rehearsalList)
        if (e) tempo = std::max(tempo, e->tempo());
    return tempo;
}
