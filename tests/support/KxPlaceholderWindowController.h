#pragma once
#include "app/KxWindowController.h"

// A window for the shell's tests' documents: an empty grey main window
// titled with the document's name.
class KxPlaceholderWindowController : public KxWindowController {
public:
    KxPlaceholderWindowController() { setShouldCloseDocument(true); }

protected:
    QMainWindow* makeWindow() override;
};
