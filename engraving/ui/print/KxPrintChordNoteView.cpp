#include "engraving/ui/print/KxPrintChordNoteView.h"
