#pragma once
#include "app/KxWindowController.h"

// The window of a document until the document window proper takes its
// place: an empty grey main window titled with the document's name.
class KxPlaceholderWindowController : public KxWindowController {
public:
    KxPlaceholderWindowController() { setShouldCloseDocument(true); }

protected:
    QMainWindow* makeWindow() override;
};
