#pragma once
#include <optional>
#include <array>
#include <utility>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/MidiBackend.h"

// The document's MIDI set-up: 32 parts, each with a destination, a channel, a
// program with its two bank-select values and the controllers volume, pan,
// reverb and chorus. The setters of program, banks and controllers send the
// change at once through the shared MIDI output (KxMidiOutput).
//
// The playback thread reads a set-up while the main thread may change it, so
// every value is an atomic. A document replaces its set-up as a whole
// (KxMidiInfoHolder below), so a set-up is never freed under a reader.
//
// Part indexes lie in 0 to 31; any other index reads as 0 and stores nothing.
class KxMidiInfo : public vd::Archivable {
public:
    static constexpr int kPartCount = 32;
    static constexpr int kClassVersion = 2;
    static constexpr const char* kClassName = "KxMidiInfo";

    // Controller kinds of control() and setControl().
    enum ControlKind { kVolume = 0, kReverb = 1, kChorus = 2, kPan = 3 };

    // The defaults; parts 0-15 go to the shared manager's first destination.
    // Sends nothing.
    KxMidiInfo();

    std::int32_t destId(int part) const;
    void setDestId(std::int32_t destId, int part);
    std::int32_t channel(int part) const;
    void setChannel(std::int32_t channel, int part);
    std::int32_t prog(int part) const;
    void setProg(std::int32_t prog, int part);
    std::int32_t bank00(int part) const;
    void setBank00(std::int32_t value, int part);
    std::int32_t bank32(int part) const;
    void setBank32(std::int32_t value, int part);
    // Any kind but the four gives 0; setControl() then stores and sends nothing.
    std::int32_t control(int kind, int part) const;
    void setControl(std::int32_t value, int kind, int part);

    // Parts 0-15 still on no destination (0) take the first one present, as
    // they would when a song is loaded; a part the user sent elsewhere stays.
    // Answers whether a part moved. Sends nothing.
    bool followFirstDestination(const std::vector<vd::MidiEndpoint>& present);

    // Sends the whole set-up, part by part.
    void refresh() const;
    // A new set-up with these values, set through the sending setters, so
    // that making the copy re-sends the set-up.
    std::shared_ptr<KxMidiInfo> copy() const;

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    using Row = std::array<std::atomic<std::int32_t>, kPartCount>;
    static bool validPart(int part) { return part >= 0 && part < kPartCount; }
    static std::int32_t get(const Row& row, int part) { return validPart(part) ? row[std::size_t(part)].load() : 0; }
    static bool put(Row& row, std::int32_t value, int part);
    static bool validKind(int kind);
    // The row of a valid controller kind.
    const Row& controlRow(int kind) const;
    Row& controlRow(int kind) { return const_cast<Row&>(std::as_const(*this).controlRow(kind)); }
    void sendProgram(int part) const;

    Row _destId;
    Row _channel;
    Row _prog;
    Row _vol;
    Row _pan;
    Row _reverb;
    Row _chorus;
    Row _bank00;
    Row _bank32;
};

// Where a document keeps its set-up: the main thread replaces it whole with
// store(); the playback thread load()s it and keeps that set-up alive for as
// long as it reads it.
using KxMidiInfoHolder = std::atomic<std::shared_ptr<KxMidiInfo>>;

// Registers KxMidiInfo with the shared archive registry (idempotent).
void registerMidiInfoArchiveClass();
