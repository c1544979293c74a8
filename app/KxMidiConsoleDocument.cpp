#include "app/KxMidiConsoleDocument.h"

#include "app/KxMidiConsole.h"

KxMidiConsoleDocument::~KxMidiConsoleDocument() { KxMidiConsole::documentDidClose(this); }

void KxMidiConsoleDocument::midiConsoleDocumentDidClose() {
    _closed = true;
    KxMidiConsole::documentDidClose(this);
}
