#include "views/KxNoteTrackView.h"
