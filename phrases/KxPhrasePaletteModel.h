#pragma once
// The lists behind the phrase palette, without the window: the catalog
// entries that pass the style, tempo and time-signature filters, their
// groups and variations, the entries of the chosen group and variation, and
// the five rehearsal slots of the entries marked for audition.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KxPhraseIndex;

class KxPhrasePaletteModel {
public:
    using Entry = std::shared_ptr<KxPhraseIndex>;
    static constexpr int kSlotCount = 5;
    // The style pop-up's item that admits every style.
    static constexpr const char* kAllStyles = "All";
    // Tempo classes by pop-up tag; any other tag admits every tempo.
    static constexpr int kTempoFast = 1;    // above 160
    static constexpr int kTempoMedium = 2;  // 91 to 160
    static constexpr int kTempoSlow = 3;    // 90 or less

    struct TimeSignature {
        int numerator = 4;
        int denominator = 4;
    };

    static bool tempoClassAdmits(int tag, int tempo);
    // The slot of a rehearsal key (0 rhythm ... 4 horn), nothing for a key
    // that names none of them.
    static std::optional<int> slotOfRehearsalKey(const std::string& key);
    // "All", then the styles of the catalog in order, each once.
    static std::vector<std::string> stylesOf(const std::vector<Entry>& catalog);

    // Keeps the entries of `catalog` that pass the filters (none without a
    // sentence's time signature), unmarks them, lists their groups, and
    // empties the variations, the entries and the slots.
    void updateCatalog(const std::vector<Entry>& catalog, const std::string& style, int tempoTag,
                       std::optional<TimeSignature> sentence);
    // The variations of a group (none for no group); empties the entries.
    void updateVariation(const std::optional<std::string>& group);
    // The entries of a group and variation; none unless both are given.
    void updateInstrument(const std::optional<std::string>& group, const std::optional<std::string>& variation);
    // Refills the slots from the marked entries in catalog order; of two for
    // one slot the later keeps its mark.
    void updateRehearsal();
    // Unmarks every filtered entry and empties the slots.
    void clearRehearsal();
    // Unmarks the entry of a slot and refills the slots.
    void deleteRehearsal(int slot);

    const std::vector<Entry>& phraseCatalog() const { return _phraseCatalog; }
    const std::vector<std::string>& phraseList() const { return _phraseList; }
    const std::vector<std::string>& variationList() const { return _variationList; }
    const std::vector<Entry>& instrumentList() const { return _instrumentList; }
    const std::array<Entry, kSlotCount>& rehearsalList() const { return _rehearsalList; }
    bool hasRehearsal() const;
    // The highest tempo of the entries in the slots; 0 when all are empty.
    int highestRehearsalTempo() const;

private:
    std::vector<Entry> _phraseCatalog;
    std::vector<std::string> _phraseList;
    std::vector<std::string> _variationList;
    std::vector<Entry> _instrumentList;
    std::array<Entry, kSlotCount> _rehearsalList;
};
