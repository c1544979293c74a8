#pragma once
// Drag and drop carries the program's pasteboard types the way the system
// clipboard does: each type under its application/x-verdanto-<type> MIME
// type. Formats that are not ours are left out both ways.

#include "platform/Pasteboard.h"

class QMimeData;

namespace vd {

// A new QMimeData (owned by the caller) with every type of the pasteboard.
QMimeData* mimeDataFromPasteboard(const Pasteboard& pasteboard);
// Replaces the pasteboard's contents with our types of the MIME data (none
// for null).
void pasteboardFromMimeData(const QMimeData* data, MemoryPasteboard& pasteboard);

}  // namespace vd
