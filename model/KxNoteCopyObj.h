#pragma once
// The pasteboard payload of containers copied from a staff: the source's
// time signature, the beat range the copy starts at and spans, the view
// type of the source track and the copied note containers (notes, rests,
// marks, MIDI messages, pattern and phrase containers), none of them in a
// track. It travels under the content-kind name of the source track's
// create kind, or "patternCopyIdentifier" from a chord-notes track.

#include <memory>
#include <string>
#include <vector>

#include "model/DocumentArchive.h"

class KxNoteContainer;

class KxNoteCopyObj : public KxPasteboardRecord<KxNoteCopyObj> {
public:
    static constexpr const char* kClassName = "KxNoteCopyObj";
    static constexpr int kArchiveVersion = 0;

    using Contents = std::vector<std::shared_ptr<KxNoteContainer>>;

    KxNoteCopyObj() = default;

    int numeratorOfTimeSig() const { return _numeratorOfTimeSig; }
    void setNumeratorOfTimeSig(int v) { _numeratorOfTimeSig = v; }
    int denominatorOfTimeSig() const { return _denominatorOfTimeSig; }
    void setDenominatorOfTimeSig(int v) { _denominatorOfTimeSig = v; }
    int selectedBar() const { return _selectedBar; }
    void setSelectedBar(int v) { _selectedBar = v; }
    int selectedBeat() const { return _selectedBeat; }
    void setSelectedBeat(int v) { _selectedBeat = v; }
    int selectedBeatCount() const { return _selectedBeatCount; }
    void setSelectedBeatCount(int v) { _selectedBeatCount = v; }
    int sourceViewType() const { return _sourceViewType; }
    void setSourceViewType(int v) { _sourceViewType = v; }
    const Contents& contents() const { return _contents; }
    void setContents(Contents contents) { _contents = std::move(contents); }

    // A record with the same values and the same containers.
    std::shared_ptr<KxNoteCopyObj> copy() const;

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;

private:
    int _numeratorOfTimeSig = 0;
    int _denominatorOfTimeSig = 0;
    int _selectedBar = 0;
    int _selectedBeat = 0;
    int _selectedBeatCount = 0;
    int _sourceViewType = 0;
    Contents _contents;
};
