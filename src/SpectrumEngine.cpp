#include "SpectrumEngine.h"
