#include "midi/smf/KxSMFFile.h"

#include <mutex>

namespace {

// Larger tables go back to the system: keeping them would hold on to memory
// that few files need.
constexpr std::size_t kLargestKept = 64u << 20;

struct Spare {
    std::mutex lock;
    std::vector<KxSMFFile::Event> events;
    std::vector<std::uint8_t> bytes;
};

// Never destroyed: files may be freed after static destruction has begun.
Spare& spare() {
    static Spare* s = new Spare;
    return *s;
}

// Keeps the larger of the two in kept, within the bound; what is not kept
// is left in offered, to be freed outside the lock.
template <class T>
void keepLarger(std::vector<T>& kept, std::vector<T>& offered) {
    if (offered.capacity() > kept.capacity() && offered.capacity() * sizeof(T) <= kLargestKept) kept.swap(offered);
}

}  // namespace

KxSMFFile::~KxSMFFile() {
    if (allEvents.capacity() == 0 && bytes.capacity() == 0) return;
    Spare& s = spare();
    std::lock_guard hold(s.lock);
    keepLarger(s.events, allEvents);
    keepLarger(s.bytes, bytes);
}

void KxSMFFile::takeSpareStorage(std::vector<Event>& events, std::vector<std::uint8_t>& bytes) {
    {
        Spare& s = spare();
        std::lock_guard hold(s.lock);
        events.swap(s.events);
        bytes.swap(s.bytes);
    }
    events.clear();
    bytes.clear();
}
