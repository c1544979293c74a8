#pragma once
// The pasteboard payload of a copied track: the time signature and bar count
// of its sentence and the track itself, which belongs to no sentence. It
// travels under "instrumentCopyIdentifier".

#include <memory>
#include <string>
#include <vector>

#include "model/DocumentArchive.h"

class KxTrack;

class KxCopyTrackObj : public KxPasteboardRecord<KxCopyTrackObj> {
public:
    static constexpr const char* kClassName = "KxCopyTrackObj";
    static constexpr int kArchiveVersion = 0;

    KxCopyTrackObj() = default;

    int numeratorOfTimeSig() const { return _numeratorOfTimeSig; }
    void setNumeratorOfTimeSig(int v) { _numeratorOfTimeSig = v; }
    int denominatorOfTimeSig() const { return _denominatorOfTimeSig; }
    void setDenominatorOfTimeSig(int v) { _denominatorOfTimeSig = v; }
    int noOfBars() const { return _noOfBars; }
    void setNoOfBars(int v) { _noOfBars = v; }
    const std::shared_ptr<KxTrack>& copyTrack() const { return _copyTrack; }
    void setCopyTrack(std::shared_ptr<KxTrack> track) { _copyTrack = std::move(track); }

    // A record with the same values and the same track.
    std::shared_ptr<KxCopyTrackObj> copy() const;

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;

private:
    int _numeratorOfTimeSig = 0;
    int _denominatorOfTimeSig = 0;
    int _noOfBars = 0;
    std::shared_ptr<KxTrack> _copyTrack;
};
