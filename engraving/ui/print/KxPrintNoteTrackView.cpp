#include "engraving/ui/print/KxPrintNoteTrackView.h"
