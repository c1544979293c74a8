#include "app/KxMidiConsoleDocument.h"

#include "midi/ui/KxMidiConsole.h"

KxMidiConsoleDocument::~KxMidiConsoleDocument() { KxMidiConsole::documentDidClose(this); }

void KxMidiConsoleDocument::midiConsoleDocumentDidClose() {
    _closed = true;
    KxMidiConsole::documentDidClose(this);
}
