#include "ArtTimecodeReceiver.h"
