#include "BandView.h"
