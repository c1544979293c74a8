#include "views/KxExpertTrackView.h"
