#include "MtcReceiver.h"
