#include "views/KxChordNoteView.h"
