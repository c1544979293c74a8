/*
 * Passes a document's closing, destruction and set-up changes on to the one registered console,
 * and does nothing while there is none.
 */
#include "app/KxMidiConsoleDocument.h"

namespace {
KxMidiConsoleDocument::Console* g_console = nullptr;
}  // namespace

void KxMidiConsoleDocument::setConsole(Console* console) { g_console = console; }

KxMidiConsoleDocument::~KxMidiConsoleDocument() {
    // The derived document is already destroyed here, so the console may only compare the pointer,
    // not call the document's virtual methods. A document that closed earlier is reported a second
    // time.
    if (g_console) g_console->consoleDocumentDidClose(this);
}

void KxMidiConsoleDocument::midiConsoleDocumentDidClose() {
    _closed = true;
    if (g_console) g_console->consoleDocumentDidClose(this);
}

void KxMidiConsoleDocument::midiInfoDidChangeForConsole() {
    if (g_console) g_console->consoleDocumentMidiInfoDidChange(this);
}
